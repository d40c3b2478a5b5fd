// What the renderer's tests share: Qt's offscreen platform and one application
// object for the program, made by the renderer's own factory.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>

#include "platform/ui/qt/QtRenderer.h"

namespace ui::qt::test {

// The two screens of the offscreen platform: a large one first (the primary
// one) and, right of it, a small back-office screen beside a till.
inline const QRect kLargeScreen(0, 0, 1280, 1024);
inline const QRect kSmallScreen(1280, 0, 800, 600);

// The renderer, on the offscreen platform with the two screens above unless
// the environment names another platform.
inline std::shared_ptr<Presenter> OffscreenRenderer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!QCoreApplication::instance() && (!platform || std::string(platform) == "offscreen")) {
    const std::string config =
        std::filesystem::temp_directory_path() / ("offscreen-screens-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << "{\"screens\": ["
                          << "{\"name\": \"large\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
                             "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}, "
                          << "{\"name\": \"small\", \"x\": 1280, \"y\": 0, \"width\": 800, \"height\": 600, "
                             "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  auto renderer = MakeQtRenderer();
  EXPECT_TRUE(renderer) << "the renderer did not start on the offscreen platform";
  return renderer;
}

// Types TEXT into WIDGET key by key, letters outside ASCII included.
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Runs STEP once the event loop next runs (inside a modal loop the test
// starts right after).
inline void Soon(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

}  // namespace ui::qt::test
