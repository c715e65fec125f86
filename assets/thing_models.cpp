#include "assets/data_set.h"

namespace zarvo::assets {

void WriteThingModels(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
