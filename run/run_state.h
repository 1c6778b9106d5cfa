// The run fields of the main window and the four choices of the options dialog.
#pragma once

#include <cstdint>

#include "draw/scene.h"

class CClientDC;
class DisplayFramework;
struct HICON__;
struct HGLRC__;
struct IDirect3DDevice7;

// The choices of the options dialog, in its order.
struct RunConfig {
  int32_t physicsOn;
  int32_t graphicsOn;
  int32_t physicsKind;  // PhysicsKind
  int32_t graphicsApi;  // GraphicsApi
};

// The main window's run fields. Fields left unset here are written before they are read.
struct RunState {
  HICON__ *icon = nullptr;
  CClientDC *clientDc = nullptr;             // owned; made by the first DriveStep
  HGLRC__ *glContext = nullptr;              // owned
  DisplayFramework *d3dFramework = nullptr;  // owned
  IDirect3DDevice7 *d3dDevice = nullptr;     // borrowed from d3dFramework
  int32_t firstCall = 1;
  int32_t graphicsOn = 0;
  int32_t physicsOn = 0;
  int32_t physicsKind = 0;
  int32_t graphicsApi = 0;
  int32_t startClock = 0;
  int32_t stepCount = 0;
  float headRadius = 0.0f;
  double spinAngle = 0.0;
  float wind = 0.0f;
};
