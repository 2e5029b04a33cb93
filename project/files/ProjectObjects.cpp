/*
 * Gives the project code the main window's project host, throwing std::logic_error rather than
 * returning null.
 */
#include "project/files/ProjectObjects.h"

#include "core/services/MainWindowServices.h"

#include <stdexcept>

namespace kalvoris {

ProjectHost& ProjectObjects::Host() const {
    ProjectHost* host = Services.Host();
    if (!host)
        throw std::logic_error("the main window services have no project host");
    return *host;
}

} // namespace kalvoris
