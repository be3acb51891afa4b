/*
 * Stores the environment pointer for the screen controllers without owning it.
 */
#include "ipage.h"

IPage::IPage(const AppEnv *env, QObject *parent)
    : QObject(parent)
    , m_env(env)
{
}

IPage::~IPage() = default;
