// Beside and renamed wherever a rename leaves all the user set up as it was
// (the path's links, the file's other names, what is mounted on it);
// otherwise the target itself, where its old bytes can be put back.
#include "output_way.h"

OutputWay output_way(const TargetFacts& facts) {
  if (facts.exists && !facts.regular) return OutputWay::in_place_device;
  const bool replaceable = !facts.exists || (facts.links == 1 && !facts.mount_point);
  if (replaceable && facts.folder_held && facts.names_fit && !facts.beside_failed) {
    return facts.unnamed_failed ? OutputWay::beside_named : OutputWay::beside_unnamed;
  }
  if (!facts.exists) {
    // A link to nothing makes its end; a name too long for a temporary name
    // is made as it is. A folder that took no file beside takes none.
    const bool made_as_named = facts.folder_held && !facts.names_fit;
    return facts.linked || made_as_named ? OutputWay::in_place_new : OutputWay::refused;
  }
  return facts.readable ? OutputWay::in_place : OutputWay::refused;
}
