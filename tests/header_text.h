// A field of a channel's header records as text, for the tests that look at what a set-up or a
// calibration wrote there.
#pragma once

#include <string>

#include "model/datafiles.h"
#include "model/parameter.h"

inline std::string Text(const Parameter& p, int record, int field) { return JDQFile::HeaderText(p.testRecords, record, field); }
