/*
 * Defines global copies of the project settings, each starting with the same program-start value
 * as the matching field default in the ProjectSettings struct.
 */
#include "core/structure/ProjectSettings.h"

std::string ProjectFileName;
std::string DataFileName;
std::string ScriptFileName;

std::string QuikPath;
std::string DdeServiceName = "Kalvoris";
double QuikResetTime = 0;

int LastRow = -1;
int MaxDataSize = 500000;
int MaxPointsCount = 100000;
int DeletedPointsCount = 1000;
int ChartUpdateMode = 1;
int ConnectOnSignal = 0;
int SessionOpenTime = 100000;
int SessionCloseTime = 235000;
