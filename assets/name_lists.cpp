#include "assets/data_set.h"

namespace zarvo::assets {

void WriteNameLists(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
