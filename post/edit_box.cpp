#include "edit_box.h"

#include <algorithm>

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "text_font.h"

namespace post {
namespace {

constexpr int kEdgeHeight = 2;  // the system edge metric the height rule counts twice

Qt::Alignment alignment(Align align)
{
    switch (align) {
    case Align::Centre:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Lines are drawn from the box's top edge downward; none is cut by it.
class MultiLineEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPlainTextEdit::paintEvent(event);
        // A scrolled view starts a fraction of a pixel below the end of the line above (Qt measures that line by
        // its unrounded height), which leaves the line's bottom row at the top edge: paint it over as page.
        const qreal top = firstWholeLineTop();
        if (top > 0)
            QPainter(viewport()).fillRect(QRectF(0, 0, viewport()->width(), top), palette().color(QPalette::Base));
    }

private:
    qreal firstWholeLineTop() const
    {
        const QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const qreal blockTop = blockBoundingGeometry(block).translated(offset).top();
            if (blockTop > viewport()->height())
                break;
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                // Glyphs sit on whole pixels, so a line less than half a pixel above the edge still shows whole.
                const qreal lineTop = blockTop + layout->lineAt(i).y();
                if (lineTop >= -0.5)
                    return std::min<qreal>(lineTop, viewport()->height());
            }
        }
        return 0;
    }
};

// Qt's editors lay their text out in the application's font while they are built, before they take the box's: that
// would load a face nothing shows. In the box's own font it is the face its text needs anyway. Not when no text face
// is installed: Qt would then pick the box's face by the application's font, and keep that choice.
class BuiltInFont {
public:
    explicit BuiltInFont(const QFont& font) : application_(QGuiApplication::font()), swapped_(TextFaceInstalled())
    {
        if (swapped_)
            QGuiApplication::setFont(font);
    }
    ~BuiltInFont()
    {
        if (swapped_)
            QGuiApplication::setFont(application_);
    }
    BuiltInFont(const BuiltInFont&) = delete;
    BuiltInFont& operator=(const BuiltInFont&) = delete;

private:
    const QFont application_;
    const bool swapped_;
};

}  // namespace

EditBox::EditBox(const TextLook& look, QWidget* parent) : QWidget(parent), look_(look)
{
    setFont(TextFont(look));
    setAutoFillBackground(true);
    setPalette(editorPalette(false));

    {
        const BuiltInFont building(font());
        if (look.lineMode == LineMode::MultiLine)
            multi_ = new MultiLineEditor(this);
        else
            single_ = new QLineEdit(this);
    }
    if (multi_) {
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        multi_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        multi_->document()->setDocumentMargin(1);
        QTextOption option = multi_->document()->defaultTextOption();
        option.setAlignment(alignment(look.align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        multi_->document()->setDefaultTextOption(option);
        multi_->setTabChangesFocus(true);
        multi_->setFocusPolicy(Qt::ClickFocus);
        connect(multi_, &QPlainTextEdit::textChanged, this, &EditBox::userChanged);
    } else {
        single_->setFrame(false);
        single_->setAlignment(alignment(look.align) | Qt::AlignVCenter);
        single_->setFocusPolicy(Qt::ClickFocus);
        connect(single_, &QLineEdit::textChanged, this, &EditBox::userChanged);
    }
    // Nothing dragged in from outside is inserted, a file's path or URL least of all: drops are the window's.
    editor()->setAcceptDrops(false);
    if (multi_)
        multi_->viewport()->setAcceptDrops(false);
    editor()->setFont(font());
    editor()->setPalette(editorPalette(false));
    setFocusProxy(editor());
}

void EditBox::place(const QRect& stored)
{
    QRect rect = stored;
    if (single_) {
        const int fit = fontMetrics().height() + 2 * kEdgeHeight;
        if (rect.height() < fit)
            rect.setHeight(fit);
    }
    setGeometry(rect);
}

void EditBox::setText(const QString& text)
{
    settingText_ = true;
    if (multi_) {
        multi_->setPlainText(text);
        multi_->moveCursor(QTextCursor::Start);
    } else {
        single_->setText(text);
        single_->setCursorPosition(0);
    }
    settingText_ = false;
    emit textChanged();
}

QString EditBox::text() const
{
    return multi_ ? multi_->toPlainText() : single_->text();
}

QWidget* EditBox::editor() const
{
    return multi_ ? static_cast<QWidget*>(multi_) : static_cast<QWidget*>(single_);
}

void EditBox::setCaptureMode(bool on)
{
    // Read-only editors draw no caret; the palette swap hides a selection.
    if (multi_)
        multi_->setReadOnly(on);
    else
        single_->setReadOnly(on);
    editor()->setPalette(editorPalette(on));
}

void EditBox::userChanged()
{
    if (!settingText_)
        emit textChanged();
}

QPalette EditBox::editorPalette(bool captureMode) const
{
    QPalette pal = QWidget::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::white);
        pal.setColor(group, QPalette::Window, Qt::white);
        pal.setColor(group, QPalette::Text, look_.colour);
    }
    // Unfocused boxes keep their selection but do not show it.
    QList<QPalette::ColorGroup> hidden{QPalette::Inactive};
    if (captureMode)
        hidden.append(QPalette::Active);
    for (auto group : hidden) {
        pal.setColor(group, QPalette::Highlight, Qt::white);
        pal.setColor(group, QPalette::HighlightedText, look_.colour);
    }
    return pal;
}

void EditBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutEditor();
}

void EditBox::layoutEditor()
{
    if (multi_) {
        multi_->setGeometry(rect());
        return;
    }
    // The editing band is as tall as the font's line and centred; the strips around it are plain page.
    const int band = fontMetrics().height();
    const int top = (height() - band) / 2;
    // QLineEdit keeps a one-pixel margin above and below its line; give it that room outside the band.
    single_->setGeometry(0, top - 1, width(), band + 2);
}

void EditBox::mousePressEvent(QMouseEvent* event)
{
    // A press on the strips around the band focuses the box without moving the caret.
    editor()->setFocus(Qt::MouseFocusReason);
    event->accept();
}

}  // namespace post
