#pragma once
#include <GL/gl.h>
#include <GL/glu.h>

namespace platform::testing {

template <class Projection, class Draw>
std::vector<std::vector<std::uint32_t>> PickNames(int x, int y, int size, Projection projection,
                                                  Draw draw) {
    std::vector<GLuint> buffer(1024);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x, y, size, size, viewport);
    projection();
    glMatrixMode(GL_MODELVIEW);
    draw();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GLint hits = glRenderMode(GL_RENDER);
    std::vector<std::vector<std::uint32_t>> result;
    std::size_t at = 0;
    for (GLint h = 0; h < hits && at < buffer.size(); ++h) {
        GLuint count = buffer[at];
        at += 3;
        std::vector<std::uint32_t> names;
        for (GLuint k = 0; k < count && at < buffer.size(); ++k) names.push_back(buffer[at++]);
        result.push_back(std::move(names));
    }
    return result;
}

}  // namespace platform::testing
