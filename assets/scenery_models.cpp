#include "assets/data_set.h"

namespace zarvo::assets {

void WriteSceneryModels(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
