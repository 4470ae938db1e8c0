#include "account/policy_defaults.h"

#include <algorithm>
#include <span>

namespace qoro_data {
namespace {

struct IdRange {
  qpref::qPolicyId first;
  qpref::qPolicyId last;
};

constexpr IdRange kTrueByDefault[] = {
    {0, 0},     {17, 17},   {31, 31},   {33, 33},   {39, 39},   {45, 45},   {51, 51},   {87, 87},
    {90, 90},   {93, 93},   {95, 96},   {98, 99},   {110, 111}, {123, 123}, {127, 127}, {130, 130},
    {134, 134}, {149, 149}, {152, 152}, {155, 155}, {159, 159}, {186, 186}, {189, 189}, {196, 196},
    {204, 204}, {214, 214}, {238, 238}, {244, 244}, {246, 246}, {282, 282}, {286, 286}, {289, 289},
    {291, 291}, {295, 295}, {302, 306}, {308, 308}, {318, 318}, {371, 371}, {375, 375}, {379, 379},
    {386, 386}, {402, 402}, {415, 415}, {429, 429}, {436, 436}, {448, 448}, {450, 455}, {457, 457},
    {463, 463}, {471, 471}, {474, 474}, {479, 480}, {482, 482}, {484, 486}, {488, 488}, {492, 492},
    {499, 504}, {507, 507}, {616, 616}};

constexpr IdRange kFalseByDefault[] = {
    {1, 1},     {5, 5},     {7, 10},    {15, 16},   {18, 18},   {20, 22},   {24, 26},   {28, 30},
    {32, 32},   {34, 38},   {46, 47},   {50, 50},   {52, 63},   {65, 71},   {73, 74},   {78, 78},
    {80, 81},   {83, 86},   {88, 89},   {92, 92},   {97, 97},   {104, 104}, {106, 106}, {108, 109},
    {116, 122}, {124, 125}, {128, 129}, {131, 133}, {135, 148}, {150, 151}, {153, 154}, {158, 158},
    {160, 185}, {187, 188}, {192, 194}, {197, 203}, {208, 213}, {215, 215}, {217, 217}, {219, 237},
    {239, 243}, {245, 245}, {247, 249}, {251, 281}, {283, 285}, {287, 288}, {290, 290}, {292, 294},
    {296, 298}, {307, 307}, {312, 312}, {334, 334}, {337, 337}, {339, 346}, {373, 374}, {384, 384},
    {389, 390}, {394, 401}, {412, 413}, {433, 435}, {439, 439}, {441, 442}, {447, 447}, {456, 456},
    {458, 458}, {462, 462}, {465, 465}, {467, 470}, {472, 472}, {477, 477}, {481, 481}, {483, 483},
    {487, 487}, {489, 491}, {493, 495}, {497, 497}, {506, 506}, {509, 509}, {513, 513}, {580, 581},
    {602, 602}, {605, 606}, {624, 628}, {631, 632}, {637, 637}, {640, 641}, {659, 660}, {662, 664},
    {666, 667}};

// Databases from before this master feature have the opposite default for three policies.
constexpr int64_t kCurrentDefaultsFeature = 0x20;

bool Contains(std::span<const IdRange> ranges, qpref::qPolicyId id) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [id](IdRange range) { return range.first <= id && id <= range.last; });
}

}  // namespace

std::optional<bool> DefaultPolicyValue(qpref::qPolicyId id, int64_t masterFeatures) {
  const bool flipped = !(masterFeatures & kCurrentDefaultsFeature) && (id == 482 || id == 495 || id == 504);
  if (Contains(kTrueByDefault, id)) return !flipped;
  if (Contains(kFalseByDefault, id)) return flipped;
  return std::nullopt;
}

}  // namespace qoro_data
