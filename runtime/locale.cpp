/*
 * locale.cpp --
 *
 *	The locales of the runtime: the rules for texts of numbers, currency,
 *	booleans and dates of English (United States, 0x409), German
 *	(Germany, 0x407) and French (France, 0x40c), and the user's and the
 *	system's locale, GetUserDefaultLCID and GetSystemDefaultLCID.
 *
 *	The user's and the system's locale are English (United States)
 *	unless the environment says otherwise when the runtime first needs
 *	them: ZRT_USER_LCID and ZRT_SYSTEM_LCID hold a locale id in
 *	hexadecimal (407 or 0x407); zrt::SetDefaultLocales changes them
 *	later. A locale id the runtime does not know is taken as the user's
 *	locale, as the platform takes one it has no data for.
 */

#include "coerce.h"
#include "zrt.h"

#include <stdlib.h>

#include <mutex>

namespace zrt {
namespace coerce {

namespace {

const CLocale g_Locales[] = {
    {0x409, '.', ',', false, '$', "True", "False", false, '/', true},
    {0x407, ',', '.', false, 0x20AC, "Wahr", "Falsch", true, '.', false},
    {0x40c, ',', 0x00A0, true, 0x20AC, "Vrai", "Faux", true, '/', false},
};

thread_local const CLocale *t_pCurrent = nullptr;

}  // namespace

std::mutex g_Mutex;			/* guards the two below */
LCID g_UserLcid = 0;			/* 0: not read yet */
LCID g_SystemLcid = 0;

namespace {

/* A locale id from the environment variable name, or 0x409. */
LCID
FromEnvironment(const char *name)
{
    const char *text = getenv(name);
    if (text == nullptr || *text == 0) {
	return 0x409;
    }
    char *end = nullptr;
    unsigned long id = strtoul(text, &end, 16);
    return (end != nullptr && *end == 0 && id != 0) ? (LCID) id : 0x409;
}

}  // namespace

/* Reads the defaults from the environment once; g_Mutex held. */
void
ReadDefaults()
{
    if (g_UserLcid == 0) {
	g_UserLcid = FromEnvironment("ZRT_USER_LCID");
	g_SystemLcid = FromEnvironment("ZRT_SYSTEM_LCID");
    }
}

namespace {

const CLocale *
Known(LCID lcid)
{
    for (const CLocale &l : g_Locales) {
	if (l.m_Lcid == (lcid & 0xFFFF)) {
	    return &l;
	}
    }
    return nullptr;
}

}  // namespace

/*
 * FindLocale --
 *	The rules of a locale id; see coerce.h.
 */

const CLocale &
FindLocale(LCID lcid)
{
    LCID user, system;
    {
	std::lock_guard<std::mutex> lock(g_Mutex);
	ReadDefaults();
	user = g_UserLcid;
	system = g_SystemLcid;
    }
    if (lcid == LOCALE_SYSTEM_DEFAULT) {
	lcid = system;
    } else if (lcid == LOCALE_USER_DEFAULT) {
	lcid = user;
    }
    const CLocale *l = Known(lcid);
    if (l == nullptr) {
	l = Known(user);
    }
    return l != nullptr ? *l : g_Locales[0];
}

const CLocale &
CurrentLocale()
{
    return t_pCurrent != nullptr ? *t_pCurrent
	    : FindLocale(LOCALE_USER_DEFAULT);
}

CLocaleScope::CLocaleScope(const CLocale &locale) : m_pSaved(t_pCurrent)
{
    t_pCurrent = &locale;
}

CLocaleScope::~CLocaleScope()
{
    t_pCurrent = m_pSaved;
}

}  // namespace coerce

/*
 * SetDefaultLocales --
 *	Makes user and system the runtime's user and system locale.
 */

void
SetDefaultLocales(LCID user, LCID system)
{
    std::lock_guard<std::mutex> lock(coerce::g_Mutex);
    coerce::g_UserLcid = user;
    coerce::g_SystemLcid = system;
}

}  // namespace zrt

/*
 *----------------------------------------------------------------------
 *
 * GetUserDefaultLCID, GetSystemDefaultLCID --
 *
 *	The runtime's user and system locale (see the header of this file).
 *
 * Results:
 *	The locale id.
 *
 * Side effects:
 *	The first call reads the environment.
 *
 *----------------------------------------------------------------------
 */

extern "C" ZRT_API LCID WINAPI
GetUserDefaultLCID(void)
{
    std::lock_guard<std::mutex> lock(zrt::coerce::g_Mutex);
    zrt::coerce::ReadDefaults();
    return zrt::coerce::g_UserLcid;
}

extern "C" ZRT_API LCID WINAPI
GetSystemDefaultLCID(void)
{
    std::lock_guard<std::mutex> lock(zrt::coerce::g_Mutex);
    zrt::coerce::ReadDefaults();
    return zrt::coerce::g_SystemLcid;
}
