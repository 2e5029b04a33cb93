#pragma once

#include "script/BuiltinFunctionTable.h"

namespace kalvoris {

class ScriptThread;

// Fills the table with the script's 60 built-ins in slot order, each with the thread as its
// context, and the empty entry that ends it. Scripts call them by these lower-case names:
//   toint tofloat tostr datetimetext datetext timetext texttodatetime texttodate texttotime
//   day month year hour minute second millisecond dayofweek getglobal setglobal abs ceil floor
//   sign min max power sqrt getspreadbid getspreadoffer legbid legoffer legtime barcount
//   serievalue legbidat legofferat bartime barindex barindexof barsbackto getbalancedquantity
//   getunbalancedquantity gettradequantity getmaxquantity setmaxquantity buyspread sellspread
//   closespread print alert clearfile appendline readline linecount now reserved length substr
//   trim field
void FillBuiltinFunctionTable(BuiltinFunctionTable& table, ScriptThread* thread);

} // namespace kalvoris
