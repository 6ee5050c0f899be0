// The configuration file checks: the selection check of the file field (cfnameChange), the
// upload's checks of a loaded file, and the plan of ranges it writes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#include "config/image.h"
#include "config/upload.h"
#include "fuzz_support.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

// Each name is picked by the first input byte, so every case is reachable: upper- and mixed-case
// extensions, the "$$$" suffix with and without a trailing character, no extension, a short
// extension, and two dots.
const char* const kNames[] = {"plant.vnd",    "PLANT.VND", "plant.vnd$$$", "plant.Vnd$$$x", "plant.mr8",
                              "plant.mr8$$$", "plant",     "plant.vn",     "a.b.vndx"};

bool FirstModelName(const std::string& name) {
  // The extension runs from the last dot, or is empty without one; upper-cased, "plant.Vnd$$$x"
  // gives ".VND$$$X" and "a.b.vndx" gives ".VNDX", and both count because only the prefix is
  // compared.
  std::string ext =
      name.substr(name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext.rfind(".VND", 0) == 0;
}

// One byte per image address, 1 where an upload writes.
using AddressSet = std::array<std::uint8_t, 8000>;

void Mark(AddressSet& set, int from, int to, std::uint8_t value = 1) {
  // Needs 0 <= from <= to <= 8000, since it writes the bytes from `from` up to but not including
  // `to`.
  std::memset(set.data() + from, value, static_cast<std::size_t>(to - from));
}

// Every image address an upload with `choice` writes, worked out from the address map.
AddressSet Addresses(ConfigModel model, const std::uint8_t* image, const UploadChoice& c) {
  AddressSet out{};
  auto add = [&](int from, int to) { Mark(out, from, to); };
  if (c.network) add(56, 91);
  // For the second model, the network choice is the only one that changes the addresses.
  if (model == ConfigModel::Second) {
    add(91, 7999);
    return out;
  }
  add(91, 310);
  if (c.calibration) add(310, 390);
  add(390, 4095);
  // The holes are cut after 390..4095 is marked; cut before, that marking would fill them again.
  // For example, entry 2 holding '(' clears 426..433.
  if (!c.dsEntries)
    for (int i = 0; i < 16; ++i)
      if (image[274 + i] == '(' || image[274 + i] == ')') Mark(out, 412 + 7 * i, 419 + 7 * i, 0);
  return out;
}

void CheckPlan(ConfigModel model, const std::uint8_t* image) {
  // The loop tries all 16 combinations of the four choice flags on the same image.
  for (int bits = 0; bits < 16; ++bits) {
    const UploadChoice c{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    const auto plan = PlanImageRanges(model, image, c);
    FUZZ_CHECK(!plan.empty() && plan.size() <= 19);
    AddressSet written{};
    int previousEnd = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const ImageRange& r = plan[i];
      // Ranges must ascend without overlapping and be non-empty, so marking their union and
      // comparing it bytewise to Addresses checks the whole plan.
      FUZZ_CHECK(r.start >= previousEnd && r.start < r.end);
      previousEnd = r.end;
      Mark(written, r.start, r.end);
      const bool last = i + 1 == plan.size();
      const bool eth = c.network && i == 0;
      // Status 10 goes only on the first range and the last range, and only when the network part
      // is chosen; every other range must carry 0.
      FUZZ_CHECK(r.finalStatus == ((eth || (last && c.network)) ? 10 : 0));
      FUZZ_CHECK(r.closeAfter == (last && (model == ConfigModel::Second || !c.refresh)));
    }
    FUZZ_CHECK(written == Addresses(model, image, c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // The name decides the model, and the file written under it is the rest of the input.
  const std::string name = kNames[in.Byte() % std::size(kNames)];
  const Bytes content = in.Rest();
  const std::string path = WriteScratch(name, content);

  // The selection check against what the rules say of this name and content.
  Window win;
  // Both are hidden first, so the check below sees them visible only if the selection check showed
  // them.
  win.w.ulad.SetVisible(false);
  win.w.chds.SetVisible(false);
  win.w.cfname.SetText(path);
  CheckAfterCommand(win);
  FUZZ_CHECK(win.services.messages.empty());
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The "$$$" backup suffix is matched without regard to case; "plant.Vnd$$$x" does not end in it,
  // so its checkbox stays visible.
  const bool backupName = upper.size() >= 7 && upper.compare(upper.size() - 7, 7, ".VND$$$") == 0;
  FUZZ_CHECK(win.w.chzal.Visible() == !backupName);
  const std::string label = win.w.Label3.Text();
  // An empty file counts as version 0, so the label then ends in "0".
  const int version = content.empty() ? 0 : content[0];
  if (!FirstModelName(name)) {
    FUZZ_CHECK(label == "Soubor konfigurace :");
    FUZZ_CHECK(!win.w.ulad.Visible() && !win.w.chds.Visible());
  } else {
    const bool valid =
        content.size() == 4096 && version >= 4 && std::memcmp(content.data() + 1, "Vandu5.1", 8) == 0;
    FUZZ_CHECK(label == (valid ? "Soubor konfigurace : typ" : "Soubor konfigurace : neplatný soubor - typ") +
                            std::to_string(version));
    FUZZ_CHECK(win.w.ulad.Visible() == valid && win.w.chds.Visible() == valid);
    FUZZ_CHECK(win.w.Label3.Colour() == (valid ? TextColour::WindowText : TextColour::Red));
  }

  // The upload's checks and plan, on the file as the upload loads it.
  const ConfigModel model = ConfigModelOf(path);
  FUZZ_CHECK((model == ConfigModel::First) == FirstModelName(name));
  // The image is zero-padded to 8000 bytes and longer content is cut, while the real size goes
  // separately to CheckConfigImage, which must refuse any size but the model's exact one.
  std::uint8_t image[8000] = {};
  std::copy_n(content.begin(), std::min(content.size(), sizeof image), image);
  const auto refusal = CheckConfigImage(model, image, content.size());
  const std::size_t want = model == ConfigModel::First ? 4096 : 8000;
  const bool ok = content.size() == want &&
                  (model == ConfigModel::First ? image[0] >= 4 && std::memcmp(image + 1, "Vandu5.1", 8) == 0
                                               : std::memcmp(image + 1, "Mirt8.0", 7) == 0);
  FUZZ_CHECK(ok == !refusal);
  // The plan is checked even for refused images, on the padded bytes.
  CheckPlan(model, image);
  return 0;
}
