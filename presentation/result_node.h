// The result node of the desktop program: one offered entry of the results view, the same
// record the command line uses (folder path, child link, serial number, list row link,
// saved mark, chance).
#pragma once

#include "core/results_walk.h"

using _sFileNodeInfo = app::FileNodeInfo;
