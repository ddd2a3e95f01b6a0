#pragma once

#include <QObject>
#include <functional>

#include "escape_key.h"

class QWidget;

namespace post {

// Esc for every window of the program, the dialog's included, so that a press one of them took is known: a fresh
// press closes the post window, or the dialog open over it; a held or leftover one closes nothing. Filters the
// whole application from install() until it goes.
class EscapeFilter : public QObject {
public:
    // `inLabelEditor` tells a widget inside a label's editor, which takes Esc to give up the edit.
    EscapeFilter(QWidget& window, std::function<bool(const QWidget*)> inLabelEditor);
    ~EscapeFilter() override;

    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool(const QWidget*)> inLabelEditor_;
    EscapeKey key_;
};

}  // namespace post
