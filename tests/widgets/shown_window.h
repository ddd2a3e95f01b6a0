#pragma once

#include <QTest>

#include "post_window.h"
#include "runtime_handlers.h"

// The window as the program shows it, with the application's handlers, waited for until it is exposed.
struct ShownWindow {
    post::PostWindow window{app::RuntimeHandlers()};

    ShownWindow()
    {
        window.start();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("post window not exposed");
    }

    post::PictureBox* box(const QString& name) const { return window.pictureBox(name); }
};
