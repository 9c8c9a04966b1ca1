/*
 * Collects the OpenGL functions linked from opengl32, plus a lookup for later ones, into one table
 * that all callers share.
 */
#include "gui/windows/WindowsOpenGL.h"

#include <windows.h>

#include <GL/gl.h>

namespace gui {

namespace {

void* procAddress(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }

gl::Functions load() {
    gl::Functions f;
    f.GetString = glGetString;
    f.MatrixMode = glMatrixMode;
    f.LoadIdentity = glLoadIdentity;
    f.ShadeModel = glShadeModel;
    f.Disable = glDisable;
    f.Enable = glEnable;
    f.TexEnvi = glTexEnvi;
    f.BlendFunc = glBlendFunc;
    f.EnableClientState = glEnableClientState;
    f.DisableClientState = glDisableClientState;
    f.VertexPointer = glVertexPointer;
    f.ColorPointer = glColorPointer;
    f.TexCoordPointer = glTexCoordPointer;
    f.Viewport = glViewport;
    f.Ortho = glOrtho;
    f.Clear = glClear;
    f.Scissor = glScissor;
    f.Color4f = glColor4f;
    f.DrawArrays = glDrawArrays;
    f.DrawElements = glDrawElements;
    f.GenTextures = glGenTextures;
    f.BindTexture = glBindTexture;
    f.TexParameteri = glTexParameteri;
    f.TexImage2D = glTexImage2D;
    f.TexSubImage2D = glTexSubImage2D;
    f.PixelStorei = glPixelStorei;
    f.DeleteTextures = glDeleteTextures;
    f.getProcAddress = procAddress;
    return f;
}

} // namespace

const gl::Functions& windowsGLFunctions() {
    // Built on the first call, once even with several threads. No context is needed yet, since
    // only addresses are stored.
    static const gl::Functions functions = load();
    return functions;
}

} // namespace gui
