// The OpenGL entry points of opengl32 for the renderer.
#pragma once
#include "gui/opengl/GLFunctions.h"

namespace gui {

// opengl32's functions, and wglGetProcAddress for the later ones.
const gl::Functions& windowsGLFunctions();

} // namespace gui
