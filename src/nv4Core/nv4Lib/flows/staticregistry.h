#pragma once

#include <QHash>
#include <QString>

// A process-wide table from a command name to a creator of Product objects.
// Each instantiation has its own table, made on first use and kept until the
// process exits. Keys compare exactly (case-sensitive, no trimming); adding
// under a name already present replaces the earlier creator, and nothing is
// ever removed.
//
// The table is filled once, before the first look-up (see FlowFactory), and
// only read afterwards, so readers take no lock.
template<typename Product, typename Creator>
class StaticRegistry
{
public:
    using Table = QHash<QString, Creator>;

    static Table &instance()
    {
        static Table table;
        return table;
    }

    static void add(const QString &name, Creator creator) { instance().insert(name, std::move(creator)); }
};
