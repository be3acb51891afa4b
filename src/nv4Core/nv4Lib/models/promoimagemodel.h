#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <memory>

// Loads the promo images meant for the order screen and publishes them as
// { "promo_images": [ image, ... ] } through updated(). It keeps nothing
// between loads.
class PromoImageModel : public QObject
{
    Q_OBJECT
public:
    explicit PromoImageModel(QObject *parent = nullptr);
    ~PromoImageModel() override;

Q_SIGNALS:
    // Emitted once per load, on the thread that ran the query.
    void updated(QJsonObject images);

public Q_SLOTS:
    // Reads the table and emits updated(); the future finishes after the
    // emission, or fails with the query's exception (nothing is emitted).
    QFuture<void> update();

private:
    struct Guard;
    std::shared_ptr<Guard> m_guard;
};
