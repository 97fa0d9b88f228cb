/*
 * Gives both record classes their serial support, with serialization that stores nothing.
 */
#include "grid_test_support.h"

KV_IMPLEMENT_SERIAL(RowRecord)
void RowRecord::Serialize(CArchive&) {}

KV_IMPLEMENT_SERIAL(OtherRecord)
void OtherRecord::Serialize(CArchive&) {}
