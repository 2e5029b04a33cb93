#pragma once

#include "project/files/QuoteDataFile.h"

#include <string>
#include <vector>

namespace kalvoris {

class TradingStructure;
struct ProjectObjects;
struct SharedLocks;

// The quote data columns of the open project's collecting legs, in the order of its legs.
std::vector<QuoteDataLeg> CollectingLegs(const TradingStructure& structure);

// Switches the running program to the project at path (nothing when it does not exist): stops the
// chart timer, disconnects every terminal but QUIK, pauses the market data (DDETablesLock,
// MTUpdateLock, QuotesLock), stops the script, removes the indicators and the data, reads the
// project, its quote data, indicators and global variables, makes the QUIK tables wait for a fresh
// export, releases the locks in reverse order, restarts the chart timer in periodic mode and
// refreshes the title and the trading panel. ProjectFileName is the caller's to set, when this
// gives true. A file that cannot be read or holds no Common section is refused in the load error
// box: the open project stays as it was, and false.
bool OpenProject(const std::string& path, const kalvoris::ProjectObjects& objects,
                 kalvoris::SharedLocks& locks);

} // namespace kalvoris
