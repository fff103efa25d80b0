// SPDX-License-Identifier: MIT
#pragma once

#include <GL/gl.h>

// The first value of a GL integer state.
GLint glInteger(GLenum name);

// GL's polygon mode for both faces and its culling agree with wireframeMode
// and cullBackFaces, and GL_BACK is the face culling removes.
void expectGlStateMirrorsFlags();
