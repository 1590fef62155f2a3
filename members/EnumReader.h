/*
 * EnumReader.h --
 *
 *	Reading one enumeration of a library into its constant group (see
 *	EnumReader.cpp): ReadEnumeration every constant, LookUpConstant one
 *	under a spelling the group's table lacks; FreeGroupTables what they
 *	kept. Failures go to a CConstantReport.
 */

#ifndef ZEMBA_ENUMREADER_H
#define ZEMBA_ENUMREADER_H

#include "convert/TclCompat.h"

#include "automation/automation.h"

struct CConstantGroup;
struct CConstantReport;

bool ReadEnumeration(ITypeLib *library, CConstantGroup *group,
	CConstantReport *report);
Tcl_HashEntry *LookUpConstant(ITypeLib *library, CConstantGroup *group,
	const char *name, CConstantReport *report);
void FreeGroupTables(CConstantGroup *group);

#endif /* ZEMBA_ENUMREADER_H */
