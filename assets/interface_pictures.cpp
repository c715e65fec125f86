#include "assets/data_set.h"

namespace zarvo::assets {

void WriteInterfacePictures(TDataSetWriter& out) { (void)out; }

}  // namespace zarvo::assets
