#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include "settingstree/nvrecursivesettingsmodel.h"

namespace Kkt {
class IFactory;
} // namespace Kkt

namespace Printing {

class IPrinterDevice;

// The printer editor of the settings page: every setting a printer can have,
// with each type's and interface's settings under the choice that needs
// them, the defaults of a new printer (reset) or the values of a listed one
// (load), the checks (validate) and the printer JSON that the printer list
// stores (toJson). The choices of the operating-system printer and of the
// register are filled at run time. A subclass adds the kitchen departments
// as switches "for_department_id_<id>" under the choice of "for_department".
// GUI thread only.
class BasePrintSettings : public KktPrintingShared::NVRecursiveSettingsModel
{
    Q_OBJECT
public:
    // The address the network printers start with.
    static inline const QString defaultIpAddress = QStringLiteral("192.168.1.100");

    explicit BasePrintSettings(const Kkt::IFactory *kktFactory, QObject *parent = nullptr);

    virtual void loadDepartment() = 0;
    virtual void loadDepartment(const IPrinterDevice *device) = 0;

    Q_INVOKABLE bool validate(const QList<Printing::IPrinterDevice *> &list);
    Q_INVOKABLE bool validate();
    Q_INVOKABLE QJsonObject toJson();
    Q_INVOKABLE void load(const Printing::IPrinterDevice *device);

    // The form of a new printer.
    void reset();
    // Makes the tree and the defaults anew in the language installed now
    // (names, choices, default values); reset() or load() fills it before
    // the editor is shown again.
    void retranslate();
    bool isExistName(const QList<Printing::IPrinterDevice *> &list, const QString &name, const QString &uuid) const;
    void loadKkts();
    void loadSystemPrinter();

protected:
    // Applies the defaults to the first item of each key.
    void applyDefaults();

    QHash<QString, QVariant> defaults;
    const Kkt::IFactory *kktFactory = nullptr;
    const QRegularExpression departmentKeyRegex{QStringLiteral("^for_department_id_(\\d+)$")};

private:
    // Every type's and interface's items and the defaults.
    void build();
};

} // namespace Printing
