#include "promoimagemodel.h"

#include <QJsonArray>

#include <mutex>

#include "entities/promoimage.h"
#include "shared/asyncsqlquery.h"

// Lets a load that finishes on another thread emit only while the loader
// lives: the destructor clears the pointer under the same lock. Recursive,
// so that a receiver connected directly may delete the loader.
struct PromoImageModel::Guard
{
    std::recursive_mutex mutex;
    PromoImageModel *model = nullptr;
};

PromoImageModel::PromoImageModel(QObject *parent)
    : QObject(parent)
    , m_guard(std::make_shared<Guard>())
{
    m_guard->model = this;
}

PromoImageModel::~PromoImageModel()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard->mutex);
    m_guard->model = nullptr;
}

QFuture<void> PromoImageModel::update()
{
    std::shared_ptr<Guard> guard = m_guard;
    return chain(AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM `promo_image` WHERE is_order_screen = 1;")))
        .then([guard](const SqlResult &result) {
            QJsonArray images;
            for (const QSqlRecord &row : result) {
                PromoImage image;
                image.fromRow(row);
                if (image.isValid())
                    images.append(image.toJson());
            }
            const QJsonObject published{{QStringLiteral("promo_images"), images}};
            std::lock_guard<std::recursive_mutex> lock(guard->mutex);
            if (guard->model)
                emit guard->model->updated(published);
        });
}
