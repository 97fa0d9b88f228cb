#include "pricing/xt_grid.h"

CXTGridCtrl::CXTGridCtrl() = default;

CXTGridCtrl::~CXTGridCtrl() = default;
