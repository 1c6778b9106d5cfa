// The OpenGL drawing of a frame: fixed state, transforms, the cached sphere and the strand strips.
#include "draw/opengl_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <new>

#include "draw/scene.h"
#include "sim/initial_state.h"
#include "sim/strand_store.h"

namespace {

// The pi of the spin conversion: not the float nearest pi (0x40490FDB).
constexpr float PiPrime = 3.141592f;  // bits 0x40490FD8

// Light 0 as OpenGL takes it: opaque colours, a position with w = 1 (a point light).
constexpr GLfloat LightAmbient[4] = {LightAmbientGrey, LightAmbientGrey, LightAmbientGrey, 1.0f};
constexpr GLfloat LightDiffuse[4] = {LightDiffuseGrey, LightDiffuseGrey, LightDiffuseGrey, 1.0f};
constexpr GLfloat LightPosition[4] = {LightX, LightY, LightZ, 1.0f};

}  // namespace

ShapeListCache shapeListCache;

void SetFixedOpenGlState(int viewportWidth, int viewportHeight) {
  glClearColor(BackgroundGrey, BackgroundGrey, BackgroundGrey, BackgroundAlpha);
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(FieldOfViewDegrees, ProjectionAspect, NearPlane, FarPlane);
  glMatrixMode(GL_MODELVIEW);
  // Given under the fresh context's identity model-view, so the light stays with the viewer.
  glLightfv(GL_LIGHT0, GL_AMBIENT, LightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, LightDiffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, LightPosition);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glViewport(0, 0, viewportWidth, viewportHeight);
}

float OpenGlSpinDegrees(double spinAngle) {
  return float(spinAngle * 360.0 / double(PiPrime) * 0.5);
}

void BeginOpenGlFrame(double spinAngle, float headRadius) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(SceneOffsetX, SceneOffsetY, SceneOffsetZ);
  glRotatef(SceneTiltDegrees, 1.0f, 0.0f, 0.0f);
  glRotatef(OpenGlSpinDegrees(spinAngle), 0.0f, 0.0f, 1.0f);
  glColor3f(SceneGrey, SceneGrey, SceneGrey);
  const float sphereRadius = headRadius * HeadMeshRadiusFactor;
  DrawSolidSphere(sphereRadius);
}

void DrawStrandsOpenGl() {
  for (int r = 0; r < RingCount; ++r) {
    for (int k = 0; k < StrandsPerRing; ++k) {
      glBegin(GL_LINE_STRIP);
      for (int p = 0; p < PointsPerStrand; ++p) {
        const int i = PointIndex(r, p, k);
        glNormal3f(shadeX[i], shadeY[i], shadeZ[i]);
        glVertex3f(posX[i], posY[i], posZ[i]);
      }
      glEnd();
    }
  }
}

void FinishOpenGlFrame() { glFinish(); }

void DrawSolidSphere(double radius) {
  // Looked up from the stack, so a replaying frame allocates nothing; only a new entry keeps
  // an array.
  const double key[1] = {radius};
  const uint32_t found = FindShapeList(SolidSphereKind, key, 1);
  if (found != 0) {
    glCallList(found);
    return;
  }
  double *params = new (std::nothrow) double[1];
  uint32_t list = 0;
  if (params != nullptr) {
    params[0] = radius;
    list = MakeShapeList(SolidSphereKind, params, 1);
  }
  // Without a name the sphere is still drawn, just not kept.
  if (list != 0) glNewList(list, GL_COMPILE_AND_EXECUTE);
  GLUquadric *quadric = gluNewQuadric();
  if (quadric != nullptr) {
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, radius, SphereSlices, SphereStacks);
  }
  if (list != 0) glEndList();
  // The list holds the sphere's vertices; the quadric has nothing more to give it.
  if (quadric != nullptr) gluDeleteQuadric(quadric);
}

uint32_t FindShapeList(int kind, const double *params, int count) {
  for (const ShapeListEntry *e = shapeListCache.heads[kind]; e != nullptr; e = e->next) {
    int i = 0;
    while (i < count && e->params[i] == params[i]) ++i;
    if (i == count) return e->list;
  }
  return 0;
}

uint32_t MakeShapeList(int kind, double *params, int count) {
  ShapeListEntry *entry = new (std::nothrow) ShapeListEntry;
  const GLuint list = entry != nullptr ? glGenLists(1) : 0;
  // An entry without a list would never be found, and a new one would follow every frame.
  if (list == 0) {
    delete entry;
    delete[] params;
    return 0;
  }
  entry->list = list;
  entry->next = shapeListCache.heads[kind];
  entry->count = count;
  entry->params = params;
  shapeListCache.heads[kind] = entry;
  return list;
}

void ClearShapeListCache(bool deleteLists) {
  for (ShapeListEntry *&head : shapeListCache.heads) {
    while (head != nullptr) {
      ShapeListEntry *next = head->next;
      if (deleteLists) glDeleteLists(head->list, 1);
      delete[] head->params;
      delete head;
      head = next;
    }
  }
}
