#include "entitymodel.h"

#include <QDebug>
#include <QMetaObject>

#include "services/logs/logger.h"

EntityModel::EntityModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

EntityModel::~EntityModel() = default;

QString EntityModel::tag() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name = name.mid(scope + 2);
    if (name.endsWith(QLatin1String("Model")))
        name.chop(5);
    return name.toUpper();
}

VoidFuture EntityModel::update()
{
    return update(QString());
}

VoidFuture EntityModel::removeOldEntity()
{
    return removeOldEntity(0);
}

EntityModel::FailureLog EntityModel::failureLog(const QString &op) const
{
    return FailureLog(tag(), m_sourceFile, op);
}

VoidFuture EntityModel::purge(const QString &sql, const QVariantList &values)
{
    return chain(AsyncSQLQuery::exec(sql, values))
        .then([](const SqlResult &) {})
        .onFailed(failureLog(QStringLiteral("remove")));
}

void EntityModel::setSourceFile(const char *path)
{
    m_sourceFile = QByteArray::fromStdString(extractFileName(path ? path : ""));
}

EntityModel::FailureLog::FailureLog(QString tag, QByteArray sourceFile, QString op)
    : m_tag(std::move(tag))
    , m_sourceFile(std::move(sourceFile))
    , m_op(std::move(op))
{
}

void EntityModel::FailureLog::operator()(const AppException &e) const
{
    const QByteArray head =
        QStringLiteral("[MODEL][%1] op=%2 status=error msg=").arg(m_tag, m_op).toUtf8();
    QString text;
    {
        QDebug stream(&text);
        stream.nospace() << head.constData() << e.message() << " desc=" << e.description();
    }
    Logger::debugInfo(text, m_sourceFile.constData(), __FUNCTION__, __LINE__, 3);
}
