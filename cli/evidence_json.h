#pragma once

#include "grading/evidence.h"

#include <QString>

// The evidence of one result as a JSON object, strings escaped as json_string does (ASCII only), so
// it can stand beside the breakdown JSON as the value of an "evidence" member.
QString evidence_json(const Evidence& evidence);
