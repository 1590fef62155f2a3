/*
 * registry.h --
 *
 *	The registry as the platform's functions reach it, for hosts without
 *	the platform: keys under the predefined roots, string and number
 *	values, volatile keys, and the Win32 error codes these functions
 *	answer, with the platform's names and signatures. Included from
 *	automation.h's block for those hosts; on Windows the system's headers
 *	declare them. The runtime keeps its registry in the memory of the
 *	process.
 */

#ifndef ZEMBA_REGISTRY_H
#define ZEMBA_REGISTRY_H

#ifndef ZEMBA_AUTOMATION_H
#error "include automation.h, not registry.h"
#endif

struct HKEY__;
typedef struct HKEY__ *HKEY;
typedef HKEY *PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;
typedef DWORD *LPDWORD;
typedef BYTE *LPBYTE;

#define HKEY_CLASSES_ROOT	((HKEY) (ULONG_PTR) (LONG) 0x80000000)
#define HKEY_CURRENT_USER	((HKEY) (ULONG_PTR) (LONG) 0x80000001)
#define HKEY_LOCAL_MACHINE	((HKEY) (ULONG_PTR) (LONG) 0x80000002)
#define HKEY_USERS		((HKEY) (ULONG_PTR) (LONG) 0x80000003)

#define REG_NONE		0
#define REG_SZ			1
#define REG_EXPAND_SZ		2
#define REG_BINARY		3
#define REG_DWORD		4

#define REG_OPTION_NON_VOLATILE	0x00000000L
#define REG_OPTION_VOLATILE	0x00000001L

#define REG_CREATED_NEW_KEY	0x00000001L
#define REG_OPENED_EXISTING_KEY	0x00000002L

#define KEY_QUERY_VALUE		0x0001
#define KEY_SET_VALUE		0x0002
#define KEY_CREATE_SUB_KEY	0x0004
#define KEY_ENUMERATE_SUB_KEYS	0x0008
#define KEY_READ		0x20019
#define KEY_WRITE		0x20006
#define KEY_ALL_ACCESS		0xF003F

#define ERROR_SUCCESS		0L
#define ERROR_FILE_NOT_FOUND	2L
#define ERROR_ACCESS_DENIED	5L
#define ERROR_INVALID_HANDLE	6L
#define ERROR_INVALID_PARAMETER	87L
#define ERROR_MORE_DATA		234L
#define ERROR_KEY_DELETED	1018L
#define ERROR_CHILD_MUST_BE_VOLATILE 1021L

extern "C" {

ZRT_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey,
	DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
	LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
	LPDWORD lpdwDisposition);
ZRT_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey,
	DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
ZRT_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
ZRT_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName,
	DWORD Reserved, DWORD dwType, const BYTE *lpData, DWORD cbData);
ZRT_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName,
	LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
ZRT_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
ZRT_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

}

#endif /* ZEMBA_REGISTRY_H */
