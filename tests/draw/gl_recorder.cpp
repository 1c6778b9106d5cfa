// Records the OpenGL and GLU calls of the drawing instead of making them.
#include "tests/draw/gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace recorder {

// Defines the OpenGL and GLU functions under their real names, so that drawing code linked with
// them reaches these instead of the library. Each one appends a Call to this shared vector, which
// therefore holds function and arguments in call order. The vector grows until a test clears it,
// usually just before the drawing it wants to examine. Only glGenLists and gluNewQuadric have to
// return something the drawing can go on with.
std::vector<Call> calls;

// Double holds the enums, integers and floats passed here exactly, so tests can compare with ==; a
// float argument 0.8f matches 0.8f but not 0.8.
void Record(Fn fn, double a, double b, double c, double d, double e, double f) {
  calls.push_back(Call{fn, {a, b, c, d, e, f}});
}

}  // namespace recorder

using recorder::Fn;
using recorder::Record;

namespace {
// Starts at 1 because glGenLists returns 0 for failure. Clearing calls does not reset it, so
// numbers run on from test to test.
GLuint nextList = 1;
// Any address will do: the drawing only passes the quadric back.
char quadric;
}  // namespace

extern "C" {

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  Record(Fn::ClearColor, r, g, b, a);
}
void glClearDepth(GLclampd depth) { Record(Fn::ClearDepth, depth); }
void glDepthFunc(GLenum func) { Record(Fn::DepthFunc, func); }
void glEnable(GLenum cap) { Record(Fn::Enable, cap); }
void glMatrixMode(GLenum mode) { Record(Fn::MatrixMode, mode); }
void glLoadIdentity() { Record(Fn::LoadIdentity); }
// Reads four floats, so v must point to at least that many, as it does for colours and positions.
void glLightfv(GLenum light, GLenum pname, const GLfloat *v) {
  Record(Fn::Lightfv, light, pname, v[0], v[1], v[2], v[3]);
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) { Record(Fn::Viewport, x, y, w, h); }
void glClear(GLbitfield mask) { Record(Fn::Clear, mask); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { Record(Fn::Translatef, x, y, z); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  Record(Fn::Rotatef, angle, x, y, z);
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { Record(Fn::Color3f, r, g, b); }
void glBegin(GLenum mode) { Record(Fn::Begin, mode); }
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { Record(Fn::Normal3f, x, y, z); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Record(Fn::Vertex3f, x, y, z); }
void glEnd() { Record(Fn::End); }
void glFinish() { Record(Fn::Finish); }
// Hands out consecutive names: a range of 1 returns 1 at first, then 2.
GLuint glGenLists(GLsizei range) {
  Record(Fn::GenLists, range);
  const GLuint first = nextList;
  nextList += range;
  return first;
}
void glNewList(GLuint list, GLenum mode) { Record(Fn::NewList, list, mode); }
void glEndList() { Record(Fn::EndList); }
void glCallList(GLuint list) { Record(Fn::CallList, list); }
// Deleted names are not handed out again.
void glDeleteLists(GLuint list, GLsizei range) { Record(Fn::DeleteLists, list, range); }

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record(Fn::Perspective, fovy, aspect, zNear, zFar);
}
GLUquadric *gluNewQuadric() {
  Record(Fn::NewQuadric);
  return reinterpret_cast<GLUquadric *>(&quadric);
}
void gluQuadricDrawStyle(GLUquadric *, GLenum style) { Record(Fn::QuadricDrawStyle, style); }
void gluQuadricNormals(GLUquadric *, GLenum normals) { Record(Fn::QuadricNormals, normals); }
void gluSphere(GLUquadric *, GLdouble radius, GLint slices, GLint stacks) {
  Record(Fn::Sphere, radius, slices, stacks);
}
void gluDeleteQuadric(GLUquadric *) { Record(Fn::DeleteQuadric); }

}  // extern "C"
