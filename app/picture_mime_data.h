#pragma once

#include <QImage>
#include <QMimeData>

namespace app {

// A picture on the clipboard. PNG is listed first: a Wayland compositor may keep only the first type offered, and
// Qt's own image type means nothing to other programs. The icon formats carry bytes that are the same at every
// read (Qt's icon writer leaves some undefined), as the clipboard keeper sends them.
class PictureMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit PictureMimeData(QImage image);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    QImage image_;
};

}  // namespace app
