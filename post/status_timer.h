#pragma once

#include <QObject>
#include <QTimer>

namespace post {

// The invisible periodic timer kind: one signed period in milliseconds.
class StatusTimer : public QObject {
    Q_OBJECT
public:
    explicit StatusTimer(QObject* parent = nullptr);

    void setPeriod(int ms);
    int period() const { return period_; }
    bool isRunning() const { return timer_.isActive(); }

signals:
    void tick();

private:
    QTimer timer_;
    int period_ = 0;
};

}  // namespace post
