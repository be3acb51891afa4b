/*
 * Builds a Client row from the arguments and stores it with its outbox record on a pool thread.
 * run() copies what the job needs out of the flow, then asks the business rule and fills either a
 * fresh row or the one read by uuid. The same setters then serve both cases. splitFullName() feeds
 * both the rule and the row, while isBirthdayPeriod() only matters for a new client's opening
 * bonus.
 */
#include "createclientflow.h"

#include <QObject>
#include <QRegularExpression>

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "flows/flowbodysupport.h"
#include "flows/flowrun.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"

using namespace FlowBody;

// The base is initialised first and receives a copy of `args`, so moving `args` into m_client
// afterwards takes nothing away from it.
CreateClientFlow::CreateClientFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, args, QStringLiteral("create_client_flow"))
    , m_client(std::move(args))
{
}

bool CreateClientFlow::isBirthdayPeriod(const QDate &date, const Discount &discount)
{
    if (!date.isValid() || discount.birthday_bonus == 0)
        return false;
    const QDate today = QDate::currentDate();
    // Both offsets count from the machine's local date. With 3 days before and 5 after, on 10 June
    // the window runs from 7 June to 15 June of the current year.
    return date >= today.addDays(-qint64(discount.birthday_before_days))
           && date <= today.addDays(qint64(discount.birthday_after_days));
}

CreateClientFlow::Name CreateClientFlow::splitFullName(const QString &fullname)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList parts = fullname.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    Name name;
    // "A B C D" gives A, B and C, and the fourth part is dropped.
    if (parts.size() >= 3) {
        name.lastname = parts.at(0);
        name.firstname = parts.at(1);
        name.patronymic = parts.at(2);
    } else if (parts.size() == 2) {
        name.lastname = parts.at(0);
        name.firstname = parts.at(1);
    } else {
        name.lastname = fullname;
    }
    return name;
}

QFuture<QList<QJSValue>> CreateClientFlow::run()
{
    // Locals are taken so that the [=] closure holds its own copies; naming the members inside it
    // would capture `this` instead.
    AppEnv *env = m_env;
    BusinessAccessService *access = m_businessAccessService;
    LogicService *logic = m_logicService;
    const QJsonObject data = m_client;

    return runOnPool([=]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                const Name name = splitFullName(data.value(QStringLiteral("fullname")).toString());
                const qint64 time = now();

                // The rule sees the raw arguments plus the split first and last name. The copy
                // keeps `data` itself as received.
                QJsonObject check = data;
                check.insert(QStringLiteral("firstName"), name.firstname);
                check.insert(QStringLiteral("lastName"), name.lastname);
                const auto allowed = access->can(BusinessAccessService::CreateClient, QVariant(check));
                if (!allowed.second)
                    throw TextException(QObject::tr("Невозможно создать"), allowed.first);

                const QString uuid = data.value(QStringLiteral("uuid")).toString();
                const int discountId = data.value(QStringLiteral("discountId")).toInt(0);
                const QString bornDate = data.value(QStringLiteral("bornDate")).toString();
                // Text that does not parse gives an invalid date, which only rules out the
                // birthday bonus; the text itself is still stored by set_date_birth().
                const QDate birthDate = QDate::fromString(bornDate, QStringLiteral("yyyy-MM-dd"));

                Client client;
                if (uuid.isEmpty()) {
                    client.uuid = newUuid();
                    client.set_id(0);
                    client.created_at = time;
                    client.updated_at = time;
                    if (discountId != 0) {
                        const Discount discount = await(logic->discount(discountId).discount());
                        // A welcome bonus of 500 and a birthday bonus of 300 open the balance at
                        // 800 inside the window and at 500 outside it.
                        qint64 bonus = discount.welcome_bonus;
                        if (isBirthdayPeriod(birthDate, discount))
                            bonus += discount.birthday_bonus;
                        client.set_bonus_balance(bonus);
                    }
                } else {
                    client = await(logic->client(uuid).client());
                    if (client.uuid.isEmpty())
                        throw TextException(QObject::tr("Невозможно создать"), QObject::tr("Клиент не найден"));
                    client.updated_at = changeStamp(client.updated_at, time);
                }

                // From here every field is overwritten, for a stored client too: a request without
                // "email" blanks the stored address, and one without "discountId" sets the
                // discount to 0.
                client.set_lastname(name.lastname);
                client.set_firstname(name.firstname);
                client.set_patronymic(name.patronymic);
                client.set_phone_number(data.value(QStringLiteral("phone")).toString());
                client.set_date_birth(bornDate);
                client.set_is_male(data.value(QStringLiteral("isMale")).toBool(false));
                client.set_email(data.value(QStringLiteral("email")).toString());
                client.set_card_number(data.value(QStringLiteral("cardNumber")).toString());
                client.set_comment(data.value(QStringLiteral("comment")).toString());
                client.set_discount_id(discountId);

                await(EntityRepo::insert(client));
                await(env->syncModel.insert(client));
            },
            [&]() -> Result {
                env->notifyTablesChanged<Client>();
                return Result();
            },
            NV_FLOW_FAILED(WARNING, "CREATECLIENT"));
    });
}
