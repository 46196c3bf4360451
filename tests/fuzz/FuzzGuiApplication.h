#pragma once

// For the fuzz targets whose readers draw or decode with Qt's GUI classes:
// one application object on the off-screen platform, made before the first
// input. It defines the target's initialiser, so one source of a target
// includes it.

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(*argc, *argv);
  return 0;
}
