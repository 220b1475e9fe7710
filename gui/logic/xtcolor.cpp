// Colour names and specifications, and the 16-colour pen table.
#include "xtcolor.h"

#include <cctype>
#include <cstring>

namespace {

// Sorted by name (byte order of the lower-case names).
constexpr XtNamedColor xt_named_colors[] = {
    {"aliceblue", 240, 248, 255},
    {"antiquewhite", 250, 235, 215},
    {"aquamarine", 50, 191, 193},
    {"azure", 240, 255, 255},
    {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196},
    {"black", 0, 0, 0},
    {"blanchedalmond", 255, 235, 205},
    {"blue", 0, 0, 255},
    {"blueviolet", 138, 43, 226},
    {"brown", 165, 42, 42},
    {"burlywood", 222, 184, 135},
    {"cadetblue", 95, 146, 158},
    {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30},
    {"coral", 255, 114, 86},
    {"cornflowerblue", 34, 34, 152},
    {"cornsilk", 255, 248, 220},
    {"cyan", 0, 255, 255},
    {"darkgoldenrod", 184, 134, 11},
    {"darkgreen", 0, 86, 45},
    {"darkkhaki", 189, 183, 107},
    {"darkolivegreen", 85, 86, 47},
    {"darkorange", 255, 140, 0},
    {"darkorchid", 139, 32, 139},
    {"darksalmon", 233, 150, 122},
    {"darkseagreen", 143, 188, 143},
    {"darkslateblue", 56, 75, 102},
    {"darkslategray", 47, 79, 79},
    {"darkturquoise", 0, 166, 166},
    {"darkviolet", 148, 0, 211},
    {"deeppink", 255, 20, 147},
    {"deepskyblue", 0, 191, 255},
    {"dimgray", 84, 84, 84},
    {"dodgerblue", 30, 144, 255},
    {"firebrick", 142, 35, 35},
    {"floralwhite", 255, 250, 240},
    {"forestgreen", 80, 159, 105},
    {"gainsboro", 220, 220, 220},
    {"ghostwhite", 248, 248, 255},
    {"gold", 218, 170, 0},
    {"goldenrod", 239, 223, 132},
    {"gray", 126, 126, 126},
    {"gray0", 0, 0, 0},
    {"gray1", 3, 3, 3},
    {"gray10", 26, 26, 26},
    {"gray100", 255, 255, 255},
    {"gray11", 28, 28, 28},
    {"gray12", 31, 31, 31},
    {"gray13", 33, 33, 33},
    {"gray14", 36, 36, 36},
    {"gray15", 38, 38, 38},
    {"gray16", 41, 41, 41},
    {"gray17", 43, 43, 43},
    {"gray18", 46, 46, 46},
    {"gray19", 48, 48, 48},
    {"gray2", 5, 5, 5},
    {"gray20", 51, 51, 51},
    {"gray21", 54, 54, 54},
    {"gray22", 56, 56, 56},
    {"gray23", 59, 59, 59},
    {"gray24", 61, 61, 61},
    {"gray25", 64, 64, 64},
    {"gray26", 66, 66, 66},
    {"gray27", 69, 69, 69},
    {"gray28", 71, 71, 71},
    {"gray29", 74, 74, 74},
    {"gray3", 8, 8, 8},
    {"gray30", 77, 77, 77},
    {"gray31", 79, 79, 79},
    {"gray32", 82, 82, 82},
    {"gray33", 84, 84, 84},
    {"gray34", 87, 87, 87},
    {"gray35", 89, 89, 89},
    {"gray36", 92, 92, 92},
    {"gray37", 94, 94, 94},
    {"gray38", 97, 97, 97},
    {"gray39", 99, 99, 99},
    {"gray4", 10, 10, 10},
    {"gray40", 102, 102, 102},
    {"gray41", 105, 105, 105},
    {"gray42", 107, 107, 107},
    {"gray43", 110, 110, 110},
    {"gray44", 112, 112, 112},
    {"gray45", 115, 115, 115},
    {"gray46", 117, 117, 117},
    {"gray47", 120, 120, 120},
    {"gray48", 122, 122, 122},
    {"gray49", 125, 125, 125},
    {"gray5", 13, 13, 13},
    {"gray50", 127, 127, 127},
    {"gray51", 130, 130, 130},
    {"gray52", 133, 133, 133},
    {"gray53", 135, 135, 135},
    {"gray54", 138, 138, 138},
    {"gray55", 140, 140, 140},
    {"gray56", 143, 143, 143},
    {"gray57", 145, 145, 145},
    {"gray58", 148, 148, 148},
    {"gray59", 150, 150, 150},
    {"gray6", 15, 15, 15},
    {"gray60", 153, 153, 153},
    {"gray61", 156, 156, 156},
    {"gray62", 158, 158, 158},
    {"gray63", 161, 161, 161},
    {"gray64", 163, 163, 163},
    {"gray65", 166, 166, 166},
    {"gray66", 168, 168, 168},
    {"gray67", 171, 171, 171},
    {"gray68", 173, 173, 173},
    {"gray69", 176, 176, 176},
    {"gray7", 18, 18, 18},
    {"gray70", 179, 179, 179},
    {"gray71", 181, 181, 181},
    {"gray72", 184, 184, 184},
    {"gray73", 186, 186, 186},
    {"gray74", 189, 189, 189},
    {"gray75", 191, 191, 191},
    {"gray76", 194, 194, 194},
    {"gray77", 196, 196, 196},
    {"gray78", 199, 199, 199},
    {"gray79", 201, 201, 201},
    {"gray8", 20, 20, 20},
    {"gray80", 204, 204, 204},
    {"gray81", 207, 207, 207},
    {"gray82", 209, 209, 209},
    {"gray83", 212, 212, 212},
    {"gray84", 214, 214, 214},
    {"gray85", 217, 217, 217},
    {"gray86", 219, 219, 219},
    {"gray87", 222, 222, 222},
    {"gray88", 224, 224, 224},
    {"gray89", 227, 227, 227},
    {"gray9", 23, 23, 23},
    {"gray90", 229, 229, 229},
    {"gray91", 232, 232, 232},
    {"gray92", 235, 235, 235},
    {"gray93", 237, 237, 237},
    {"gray94", 240, 240, 240},
    {"gray95", 242, 242, 242},
    {"gray96", 245, 245, 245},
    {"gray97", 247, 247, 247},
    {"gray98", 250, 250, 250},
    {"gray99", 252, 252, 252},
    {"green", 0, 255, 0},
    {"greenyellow", 173, 255, 47},
    {"honeydew", 240, 255, 240},
    {"hotpink", 255, 105, 180},
    {"indianred", 107, 57, 57},
    {"ivory", 255, 255, 240},
    {"khaki", 179, 179, 126},
    {"lavender", 230, 230, 250},
    {"lavenderblush", 255, 240, 245},
    {"lawngreen", 124, 252, 0},
    {"lemonchiffon", 255, 250, 205},
    {"lightblue", 176, 226, 255},
    {"lightcoral", 240, 128, 128},
    {"lightcyan", 224, 255, 255},
    {"lightgoldenrod", 238, 221, 130},
    {"lightgray", 168, 168, 168},
    {"lightpink", 255, 182, 193},
    {"lightsalmon", 255, 160, 122},
    {"lightseagreen", 32, 178, 170},
    {"lightskyblue", 135, 206, 250},
    {"lightslateblue", 132, 112, 255},
    {"lightslategray", 119, 136, 153},
    {"lightsteelblue", 124, 152, 211},
    {"lightyellow", 255, 255, 224},
    {"limegreen", 0, 175, 20},
    {"linen", 250, 240, 230},
    {"magenta", 255, 0, 255},
    {"maroon", 143, 0, 82},
    {"mediumaquamarine", 0, 147, 143},
    {"mediumblue", 50, 50, 204},
    {"mediumforestgreen", 50, 129, 75},
    {"mediumgoldenrod", 209, 193, 102},
    {"mediumorchid", 189, 82, 189},
    {"mediumpurple", 147, 112, 219},
    {"mediumseagreen", 52, 119, 102},
    {"mediumslateblue", 106, 106, 141},
    {"mediumspringgreen", 35, 142, 35},
    {"mediumturquoise", 0, 210, 210},
    {"mediumvioletred", 213, 32, 121},
    {"midnightblue", 47, 47, 100},
    {"mintcream", 245, 255, 250},
    {"mistyrose", 255, 228, 225},
    {"moccasin", 255, 228, 181},
    {"navajowhite", 255, 222, 173},
    {"navy", 35, 35, 117},
    {"navyblue", 35, 35, 117},
    {"oldlace", 253, 245, 230},
    {"olivedrab", 107, 142, 35},
    {"orange", 255, 135, 0},
    {"orangered", 255, 69, 0},
    {"orchid", 239, 132, 239},
    {"palegoldenrod", 238, 232, 170},
    {"palegreen", 115, 222, 120},
    {"paleturquoise", 175, 238, 238},
    {"palevioletred", 219, 112, 147},
    {"papayawhip", 255, 239, 213},
    {"peachpuff", 255, 218, 185},
    {"peru", 205, 133, 63},
    {"pink", 255, 181, 197},
    {"plum", 197, 72, 155},
    {"powderblue", 176, 224, 230},
    {"purple", 160, 32, 240},
    {"red", 255, 0, 0},
    {"rosybrown", 188, 143, 143},
    {"royalblue", 65, 105, 225},
    {"saddlebrown", 139, 69, 19},
    {"salmon", 233, 150, 122},
    {"sandybrown", 244, 164, 96},
    {"seagreen", 82, 149, 132},
    {"seashell", 255, 245, 238},
    {"sienna", 150, 82, 45},
    {"skyblue", 114, 159, 255},
    {"slateblue", 126, 136, 171},
    {"slategray", 112, 128, 144},
    {"snow", 255, 250, 250},
    {"springgreen", 65, 172, 65},
    {"steelblue", 84, 112, 170},
    {"tan", 222, 184, 135},
    {"thistle", 216, 191, 216},
    {"tomato", 255, 99, 71},
    {"transparent", 0, 0, 1},
    {"turquoise", 25, 204, 223},
    {"violet", 156, 62, 206},
    {"violetred", 243, 62, 150},
    {"wheat", 245, 222, 179},
    {"white", 255, 255, 255},
    {"whitesmoke", 245, 245, 245},
    {"yellow", 255, 255, 0},
    {"yellowgreen", 50, 216, 56},
};
// Taken from the array itself, so a new colour needs no count changed, only its proper place in
// the sort order.
constexpr size_t xt_named_count = sizeof xt_named_colors / sizeof xt_named_colors[0];

// Shared by the pen functions below. Entries hold red in the low byte, then green, then blue; all
// are 0 (black) until XtSetPenTable fills them.
uint32_t xt_pen_table[XT_PEN_TABLE_SIZE];

// Orders name against a table entry: negative, 0 or positive. Only name is lowered, so entries
// have to be lower case to be found. Blanks are not skipped, so "light blue" does not match
// "lightblue".
int xt_compare_name(const char *name, const char *entry) {
  for (;; name++, entry++) {
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char from 0x80 up may be.
    int a = std::tolower(static_cast<unsigned char>(*name));
    int b = static_cast<unsigned char>(*entry);
    // Stops at the first difference or at the common end. "gray1" against "gray10" compares the
    // terminator with '0' and gives -48, so the shorter name sorts first, as in the table.
    if (a != b || !a)
      return a - b;
  }
}

// A character that is not a hex digit counts as 0 and reports no error; XParseColorSpec checks
// only the number of digits.
int xt_hex_digit(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (!std::isxdigit(u))
    return 0;
  return std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10;
}

} // namespace

// The array has no end marker, so a caller walking it needs count. It is static data and must not
// be freed.
const XtNamedColor *XtNamedColors(size_t *count) {
  if (count)
    *count = xt_named_count;
  return xt_named_colors;
}

// Binary search that relies on the table being sorted the way xt_compare_name orders names; an
// entry out of place could hide itself or others. Returns null for a null or unknown name.
const XtNamedColor *XtFindNamedColor(const char *name) {
  if (!name)
    return nullptr;
  // The candidates are always low up to but not including high, so the search ends without a match
  // when the two meet.
  size_t low = 0, high = xt_named_count;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int c = xt_compare_name(name, xt_named_colors[mid].name);
    if (c == 0)
      return &xt_named_colors[mid];
    // The tested entry leaves the range on either side, high = mid or low = mid + 1, so the range
    // shrinks on each pass.
    if (c < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return nullptr;
}

// Accepts "#" with 3, 6 or 12 digits, or a colour name, and yields 16-bit components. The outputs
// are written only after the whole specification has been accepted, so on a return of 0 they keep
// their old values.
int XParseColorSpec(const char *spec, uint16_t *red, uint16_t *green, uint16_t *blue) {
  if (!spec)
    return 0;
  unsigned v[3];
  if (spec[0] == '#') {
    size_t n = std::strlen(spec + 1);
    if (n != 3 && n != 6 && n != 12)
      return 0;
    // 1, 2 or 4 digits per component. In "#FF8000" it is 2, so green is read from characters 3 and
    // 4, "80", which makes 128.
    size_t per = n / 3;
    for (int c = 0; c < 3; c++) {
      unsigned value = 0;
      for (size_t k = 0; k < per; k++)
        value = value * 16 + static_cast<unsigned>(xt_hex_digit(spec[1 + c * per + k]));
      // Short values are shifted to the top of the 16 bits and not stretched over the range: "F"
      // gives 0xF000 and "FF" gives 0xFF00, neither 0xFFFF. So "#FFF" and "#FFFFFF" differ
      // slightly.
      v[c] = per == 1 ? value * 4096 : per == 2 ? value * 256 : value;
    }
  } else {
    const XtNamedColor *e = XtFindNamedColor(spec);
    if (!e)
      return 0;
    // The same scale as two-digit components, so "red" and "#FF0000" give equal results.
    v[0] = e->red * 256u;
    v[1] = e->green * 256u;
    v[2] = e->blue * 256u;
  }
  // Each output may be null when the caller does not need that component.
  if (red)
    *red = static_cast<uint16_t>(v[0]);
  if (green)
    *green = static_cast<uint16_t>(v[1]);
  if (blue)
    *blue = static_cast<uint16_t>(v[2]);
  return 1;
}

// Declared here because XNearestPenColorRGB uses it ahead of its definition.
static long xt_distance(uint32_t a, uint32_t b);

// Rewrites the whole table on each call: slots from count on, or all of them when rgb is null,
// become 0. The top byte of each value is dropped, which leaves 24 bits of colour.
void XtSetPenTable(const uint32_t *rgb, int count) {
  for (int i = 0; i < XT_PEN_TABLE_SIZE; i++)
    xt_pen_table[i] = rgb && i < count ? rgb[i] & 0xFFFFFFu : 0;
}

// An index out of range gives 0, which is also the value of a black pen, so the result alone does
// not show that the index was wrong.
uint32_t XtPenTableEntry(int index) {
  return index >= 0 && index < XT_PEN_TABLE_SIZE ? xt_pen_table[index] : 0;
}

int XNearestPenColorRGB(int red, int green, int blue) {
  int best = 0;
  // -1 means that no entry has been measured yet; real distances are never negative.
  long best_distance = -1;
  for (int i = 0; i < XT_PEN_TABLE_SIZE; i++) {
    long d = xt_distance(xt_pen_table[i], XtRGB(static_cast<unsigned>(red), static_cast<unsigned>(green),
                                                static_cast<unsigned>(blue)));
    // The strict comparison keeps the lowest index among equally near pens. While the table is
    // still all 0, each colour therefore maps to pen 0.
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
      // Nothing can be nearer than an exact match, so the rest of the table need not be searched.
      if (d == 0)
        break;
    }
  }
  return best;
}

// Unpacks red from the low byte, so 0x0000FF is pure red; a value with red in the high byte would
// have red and blue exchanged.
int XNearestPenColor(uint32_t rgb) {
  return XNearestPenColorRGB(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                             static_cast<int>((rgb >> 16) & 0xFF));
}

// Squared distance of two packed colours; without a root it still orders them the same way.
// 0x000000 and 0x030201 differ by 1, 2 and 3, giving 14. The largest result, 3 * 255 * 255 =
// 195075, fits a 32-bit long. Bits above the low 24 take no part.
static long xt_distance(uint32_t a, uint32_t b) {
  // Both sides are made signed before subtracting; in uint32_t a negative difference would wrap to
  // a huge value.
  long dr = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
  long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
  long db = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// Looks at used and free cells alike and returns the lowest index among equals, or -1 when n is 0
// or less.
int XtColormapNearest(const uint32_t *table, int n, uint32_t rgb) {
  int best = -1;
  long best_distance = 0;
  for (int i = 0; i < n; i++) {
    long d = xt_distance(table[i], rgb);
    // Testing best first makes the first cell win whatever best_distance starts as.
    if (best < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Finds a cell for a colour in three steps: a cell that already holds it, else a free cell that
// takes it, else the nearest cell as it is. assigned becomes 1 only in the second case, when a
// cell's colour was replaced.
int XtColormapChoose(uint32_t *table, int n, uint32_t rgb, int *assigned) {
  // Set before the first return, so the caller can read it after -1 as well.
  if (assigned)
    *assigned = 0;
  // Bits above the colour would spoil the equality test below and be stored in the cell.
  rgb &= 0xFFFFFFu;
  int nearest = XtColormapNearest(table, n, rgb);
  if (nearest < 0)
    return -1;
  // A cell with exactly this colour has distance 0 and so is the nearest one, which makes this
  // single test enough. The cell is marked in use even if it was free, so a later request cannot
  // overwrite it.
  if ((table[nearest] & 0xFFFFFFu) == rgb) {
    table[nearest] |= XT_COLORMAP_IN_USE;
    return nearest;
  }
  // Free cells are taken from the end, so low indexes keep their colours longest. With cells
  // 0x000000 and 0x0000FF both free, a request for 0x0000F0 overwrites cell 1, and one for
  // 0x0000FF after it takes cell 0.
  for (int i = n - 1; i >= 0; i--)
    if (!(table[i] & XT_COLORMAP_IN_USE)) {
      table[i] = rgb | XT_COLORMAP_IN_USE;
      if (assigned)
        *assigned = 1;
      return i;
    }
  // With all cells in use the caller shares the closest colour and the table stays unchanged.
  // Continuing the example above, 0x00FF00 is 130050 from cell 0 and 122625 from cell 1, so 1 is
  // returned.
  return nearest;
}
