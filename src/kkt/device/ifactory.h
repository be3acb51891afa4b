#pragma once

#include <QAbstractListModel>
#include <QJsonDocument>
#include <QString>

namespace Kkt {

class IDevice;

// The terminal's fiscal registers as a list model, and the look-ups through
// which the rest of the system finds a register. Used on the thread that
// owns it.
class IFactory : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The register at `index`; null outside the list.
    virtual IDevice *kkt(int index) const = 0;
    // The first register with exactly this uuid; null when none.
    virtual IDevice *byUuid(const QString &uuid) const = 0;
    // The row of that very object; -1 when it is not listed.
    virtual int indexOf(IDevice *device) const = 0;
    // The first register bound to the legal entity; null when none.
    virtual IDevice *kktByLegalEntity(int legalEntityId) const = 0;
    virtual int size() const = 0;

Q_SIGNALS:
    // A register of the list is about to send a journalled task; emitted in
    // the thread the register announced it on.
    void deviceStartExecute(QString deviceUuid, QString taskUuid, QString taskName, QJsonDocument task);
    // The answer of that execution.
    void deviceEndExecute(QString deviceUuid, QString taskUuid, QJsonDocument answer, int errorCode, QString error);
    // A late answer of an execution that ended with an unknown outcome.
    void deviceTaskSettledLate(QString deviceUuid, QString taskUuid, QJsonDocument answer, int errorCode,
                               QString error);
};

} // namespace Kkt
