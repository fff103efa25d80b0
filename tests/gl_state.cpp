// SPDX-License-Identifier: MIT
#include "gl_state.h"

#include "scene/settings.h"

#include <gtest/gtest.h>

// Reads GL's state back from the current context to check it against the viewer's flags; name must
// be a state of at most four values, not a matrix.
GLint glInteger(GLenum name) {
    GLint value[4] = {};
    glGetIntegerv(name, value);
    return value[0];
}

void expectGlStateMirrorsFlags() {
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    const GLint expected = wireframeMode ? GL_LINE : GL_FILL;
    EXPECT_EQ(modes[0], expected);
    EXPECT_EQ(modes[1], expected);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), cullBackFaces ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);
}
