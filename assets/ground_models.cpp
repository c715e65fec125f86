#include "assets/data_set.h"

namespace zarvo::assets {

void WriteGroundModels(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
