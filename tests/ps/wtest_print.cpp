// Windowed checks of tree printing under Wine with the test set-up's
// PostScript printer on "FILE:": the default printer's job and geometry, a
// device mode written back to the printer; a tree over 2 × 2 pages printed
// to files that ghostscript reads (pages, their boxes inside the print area
// unless header and page numbers are asked for, grey only in black and
// white, the legend page with its framed title over the page map, the map
// page without a legend); page numbers out of range refused; the preview's
// page counts and its page map in a drawing area; the clipboard copy as an
// enhanced metafile with its description and frame, converted by
// emf2svg-conv with the node texts; a clipboard that cannot be opened; an
// absent printer. Artefacts: the PostScript files, a picture of the legend
// page, the preview window and the clipboard's SVG.
#include "native_png.h"

#include "../gui/wtest_util.h"

// The engine's test trees come with a header of the native test framework
// that they do not use; windowed tests have no use for it.
#define GOOGLETEST_INCLUDE_GTEST_GTEST_H_
#include "../trend/trend_test_engine.h"
#include "print_fixture.h"
#include "../support/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::failures;
using wtest::report_fd;

prt_fix::tree_window tw;
Widget preview_shell, preview_area;
prt_job *&job = tw.job;
trendi *&screen = tw.screen;
const char *tree_file = "C:\\trees\\titanic.qzt";

std::string artefact(const char *name) {
  mkdir(TEST_ARTEFACT_DIR, 0777);
  return std::string(TEST_ARTEFACT_DIR) + "/" + name;
}

std::string run(const std::string &command) { return wtest_command_output(command + " 2>&1"); }

struct box {
  double x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The bounding box of every page of a PostScript file (ghostscript's bbox
// device; an empty page gives an empty box).
std::vector<box> page_boxes(const std::string &ps) {
  std::vector<box> boxes;
  std::string out = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "'");
  size_t at = 0;
  while ((at = out.find("%%HiResBoundingBox:", at)) != std::string::npos) {
    box b{};
    std::sscanf(out.c_str() + at + 19, "%lf %lf %lf %lf", &b.x0, &b.y0, &b.x1, &b.y1);
    boxes.push_back(b);
    at += 19;
  }
  return boxes;
}

// Pixels of one page at 36 dpi as 0xRRGGBB words (ghostscript's raw PPM).
std::vector<uint32_t> page_pixels(const std::string &ps, int page, int *w, int *h) {
  std::string ppm = ps + ".ppm";
  run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r36 -dFirstPage=" + std::to_string(page) +
      " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + ppm + "' '" + ps + "'");
  std::vector<uint32_t> px;
  *w = *h = 0;
  FILE *f = std::fopen(ppm.c_str(), "rb");
  if (!f)
    return px;
  // "P6", width, height, maximum, each after white space or comment lines.
  int fields[3] = {0, 0, 0}, got = 0;
  char magic[3] = {};
  if (std::fscanf(f, "%2s", magic) == 1 && std::strcmp(magic, "P6") == 0)
    while (got < 3) {
      int c = std::fgetc(f);
      if (c == '#') {
        while (c != '\n' && c != EOF)
          c = std::fgetc(f);
        continue;
      }
      if (c == EOF)
        break;
      if (c >= '0' && c <= '9') {
        std::ungetc(c, f);
        if (std::fscanf(f, "%d", &fields[got]) != 1)
          break;
        got++;
      }
    }
  *w = fields[0];
  *h = fields[1];
  if (got == 3 && std::fgetc(f) != EOF && *w > 0 && *h > 0 && *w < 10000 && *h < 10000) {
    std::vector<unsigned char> raw(static_cast<size_t>(*w) * *h * 3);
    if (std::fread(raw.data(), 1, raw.size(), f) == raw.size())
      for (size_t i = 0; i < raw.size(); i += 3)
        px.push_back(static_cast<uint32_t>(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]));
  }
  std::fclose(f);
  std::remove(ppm.c_str());
  return px;
}

// The job's flags, always landscape (the test tree spans 2 × 2 landscape
// pages), written into the printer's device mode as the print dialog does.
void set_flags(unsigned flags) {
  job->flags = (flags & ~static_cast<unsigned>(PRT_PORTRAIT)) | PRT_LANDSCAPE;
  job->across = job->down = 0;
  DEVMODEA *dm = static_cast<DEVMODEA *>(GlobalLock(job->device->devmode));
  if (dm) {
    prt_to_devmode(job, dm);
    GlobalUnlock(job->device->devmode);
  }
}

// A printer context for the job, with the output named.
void print_into(const std::string &target, unsigned flags) {
  set_flags(flags);
  prt_device_set_dc(job->device, prt_device_context(job->device, 0));
  CHECK(job->device->dc);
  std::free(job->output);
  job->output = strdup(test_support::dos_path(target).c_str());
}

// The same, into a new file.
void ready_to_print(const std::string &ps, unsigned flags) {
  print_into(ps, flags);
  std::remove(ps.c_str());
}

// Prints the window's tree: the printed tree, with the legend when the job
// asks for the legend page and the map when it asks for the map page.
int print_tree(wad *win) {
  trendi *t = trend_create(nullptr, win, 2);
  CHECK(t);
  if (!t)
    return 0;
  if (job->flags & PRT_LEGEND_PAGE)
    CHECK(trend_set_config(t, TREND_LEGEND) == 1);
  else
    trend_clear_config(t, TREND_LEGEND);
  if (job->flags & PRT_COLOR)
    trend_set_config(t, TREND_COLORS);
  else
    trend_clear_config(t, TREND_COLORS);
  trendi *map = nullptr;
  if (job->flags & PRT_MAP_PAGE) {
    map = trend_create(t, win, 3);
    CHECK(map);
  }
  int rc = trend_draw(t, nullptr, nullptr);
  trend_destroy(t);
  return rc;
}

bool all_grey(const std::vector<uint32_t> &px) {
  for (uint32_t p : px)
    if (((p >> 16) & 0xFF) != ((p >> 8) & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF))
      return false;
  return !px.empty();
}

long dark_pixels(const std::vector<uint32_t> &px, int w, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      size_t i = static_cast<size_t>(y) * w + x;
      if (i < px.size() && (px[i] & 0xFF) < 0x90)
        n++;
    }
  return n;
}

void check_job() {
  // The printer is a colour printer and says colour.
  CHECK(job->flags == (0x6F | PRT_COLOR) && job->paper == 35 && job->paper_width == 61200 && job->paper_height == 79200);
  CHECK(prt_to_file(job) == 1);
  // The description's imageable area starts 18 points in.
  CHECK(job->device->offset_x == 1800 && job->device->offset_y == 1800);
  CHECK(GetDeviceCaps(job->device->dc, LOGPIXELSX) == 300);
  // Without the physical offsets: centred, the same on this printer.
  prt_device_changed(job, 0, 2);
  CHECK(job->device->offset_x == 1800 && job->device->offset_y == 1800);
  int x, y, w, h;
  prt_print_area(job, &x, &y, &w, &h);
  CHECK(x == 18 && y == 18 && w == 540 && h == 720);

  // A4 written into the printer's device mode reaches the printer.
  DEVMODEA *dm = static_cast<DEVMODEA *>(GlobalLock(job->device->devmode));
  CHECK(dm);
  if (!dm)
    return;
  job->paper = 3;
  prt_paper_size(3, &job->paper_width, &job->paper_height);
  prt_to_devmode(job, dm);
  CHECK(dm->dmPaperSize == 9 && dm->dmOrientation == 1 && (dm->dmFields & (DM_PAPERSIZE | DM_ORIENTATION)));
  GlobalUnlock(job->device->devmode);
  HDC ic = prt_device_context(job->device, 1);
  CHECK(ic);
  if (ic) {
    // 595 points less the two 18-point edges, at 300 dpi.
    CHECK(std::abs(GetDeviceCaps(ic, HORZRES) - (595 - 36) * 300 / 72) <= 2);
    DeleteDC(ic);
  }
  dm = static_cast<DEVMODEA *>(GlobalLock(job->device->devmode));
  job->paper = 35;
  prt_paper_size(35, &job->paper_width, &job->paper_height);
  prt_to_devmode(job, dm);
  GlobalUnlock(job->device->devmode);
  prt_from_devmode(dm, job);
  CHECK(job->paper == 35);
}

void check_printing(wad *win) {
  // A tree over 2 × 2 pages, black and white, no decorations.
  std::string plain = artefact("print_plain.ps");
  ready_to_print(plain, PRT_PORTRAIT);
  CHECK(print_tree(win) == 1);
  CHECK(job->across == 2 && job->down == 2);
  std::vector<box> boxes = page_boxes(plain);
  CHECK(boxes.size() == 4);
  int drawn = 0;
  for (const box &b : boxes) {
    if (b.empty())
      continue;
    drawn++;
    // The print area of Letter with half-inch margins, PostScript's way up.
    CHECK(b.x0 >= 35.9 && b.x1 <= 576.1 && b.y0 >= 35.9 && b.y1 <= 756.1);
  }
  CHECK(drawn >= 3);
  int w = 0, h = 0;
  std::vector<uint32_t> px = page_pixels(plain, 1, &w, &h);
  CHECK(all_grey(px));
  CHECK(dark_pixels(px, w, 0, 0, w, h) > 50);

  // The driver's spooler writes gathered into blocks (as every printer
  // context has them) and one by one give the same file, byte for byte.
  std::string unbuffered = artefact("print_plain_unbuffered.ps");
  ready_to_print(unbuffered, PRT_PORTRAIT);
  CHECK(prt_spool_buffering(0) == 1);
  CHECK(print_tree(win) == 1);
  CHECK(prt_spool_buffering(1) == 1);
  const std::string gathered = test_support::file_bytes(plain);
  CHECK(gathered.size() > 1000 && test_support::file_bytes(unbuffered) == gathered);

  // Output the spooler cannot write (a full device) fails the print rather
  // than passing for a finished one.
  print_into("/dev/full", PRT_PORTRAIT);
  CHECK(print_tree(win) == 0);

  // Header and page numbers reach into their bands.
  std::snprintf(job->name, sizeof job->name, "%s", tree_file);
  std::string decorated = artefact("print_decorated.ps");
  ready_to_print(decorated, PRT_PORTRAIT | PRT_HEADER | PRT_PAGE_NUMBERS);
  CHECK(print_tree(win) == 1);
  boxes = page_boxes(decorated);
  CHECK(boxes.size() == 4);
  // Header over and number under the print area: landscape pages lie
  // across the sheet, so the bands are at its left and right.
  for (const box &b : boxes)
    CHECK(b.x0 < 34 && b.x1 > 578 && b.y0 >= 35.9 && b.y1 <= 756.1);

  // Every default decoration with the legend and the map: a fifth page.
  std::string full = artefact("print_default.ps");
  ready_to_print(full, PRT_DEFAULT_FLAGS);
  CHECK(print_tree(win) == 1);
  boxes = page_boxes(full);
  CHECK(boxes.size() == 5);
  if (boxes.size() == 5)
    CHECK(!boxes[4].empty() && boxes[4].x1 - boxes[4].x0 > 300 && boxes[4].y1 - boxes[4].y0 > 300);

  // The legend page alone (no frame, header or number): a framed title
  // over the page map. A landscape page lies across the sheet with its top
  // at the sheet's left: at 36 dpi the print area's first 40 points are
  // columns 18 to 38, where the title box is; the map lies beyond its
  // bottom.
  full = artefact("print_legend.ps");
  ready_to_print(full, PRT_LEGEND_PAGE | PRT_MAP_PAGE);
  CHECK(print_tree(win) == 1);
  boxes = page_boxes(full);
  CHECK(boxes.size() == 5);
  px = page_pixels(full, 5, &w, &h);
  CHECK(all_grey(px));
  if (w > 0 && h > 0) {
    CHECK(dark_pixels(px, w, 18, 0, 38, h) > 20);
    CHECK(dark_pixels(px, w, 90, 0, w - 18, h) > 50);
    // The box's two sides across the page and the rule under the title.
    int lines = 0;
    for (int x = 18; x < 90; x++)
      if (dark_pixels(px, w, x, 0, x + 1, h) > 40)
        lines++;
    CHECK(lines >= 3);
  }
  run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -dFirstPage=5 -dLastPage=5 -sOutputFile='" +
      artefact("print_legend_page.png") + "' '" + full + "'");

  // The map page without a legend still shows the fitted map; in colour
  // the boxes' background pen keeps its colour.
  std::string map_only = artefact("print_map_colour.ps");
  ready_to_print(map_only, PRT_PORTRAIT | PRT_MAP_PAGE | PRT_COLOR);
  CHECK(print_tree(win) == 1);
  boxes = page_boxes(map_only);
  CHECK(boxes.size() == 5);
  if (boxes.size() == 5)
    CHECK(!boxes[4].empty() && boxes[4].y1 - boxes[4].y0 > 200);
  px = page_pixels(map_only, 1, &w, &h);
  CHECK(!px.empty() && !all_grey(px));

  // Text through bitmaps: the same pages.
  std::string bitmaps = artefact("print_bitmap_text.ps");
  ready_to_print(bitmaps, PRT_PORTRAIT | PRT_BITMAP_TEXT);
  CHECK(print_tree(win) == 1);
  CHECK(page_boxes(bitmaps).size() == 4);
  // The node texts are pictures there, and no font goes to the printer;
  // the plain print writes them in the printer's own font (the tree's
  // Arial stands for Helvetica), with no pictures and no font downloaded.
  const std::string plain_ps = test_support::file_bytes(plain), bitmap_ps = test_support::file_bytes(bitmaps);
  CHECK(bitmap_ps.find(" image") != std::string::npos || bitmap_ps.find("image\n") != std::string::npos);
  CHECK(bitmap_ps.find("/sfnts") == std::string::npos);
  CHECK(plain_ps.find("/Helvetica") != std::string::npos && plain_ps.find("/sfnts") == std::string::npos);
  CHECK(plain_ps.find("image") == std::string::npos);
  CHECK(plain_ps.find("/S glyphshow\n/e glyphshow\n/x glyphshow") != std::string::npos);

  // Page numbers beyond the pages are refused; with the legend page asked
  // for, the one extra page is allowed.
  ready_to_print(artefact("print_refused.ps"), PRT_PORTRAIT);
  trendi *t = trend_create(nullptr, win, 2);
  CHECK(t);
  if (t) {
    void *d = trend_driver_data(t);
    job->across = job->down = 2;
    CHECK(prt_job_set_pages(job, 2, 2));
    CHECK(t->drv->page(d, 4) == 0);
    CHECK(t->drv->page(d, -1) == 0);
    job->flags |= PRT_LEGEND_PAGE;
    CHECK(prt_job_set_pages(job, 2, 2) && job->npages == 5);
    CHECK(t->drv->page(d, 5) == 0);
    trend_destroy(t);
  }
  prt_device_set_dc(job->device, prt_device_context(job->device, 1));
}

// A tree whose extent has room where nothing of it lies (a tall chain
// under the first of a wide row of children): the pages of the grid that
// hold none of its drawing are not printed, the others keep their place in
// the grid, and the map page follows the last printed page.
void check_sparse_pages(wad *win) {
  std::string sparse = artefact("print_sparse.ps");
  ready_to_print(sparse, PRT_PORTRAIT);
  CHECK(print_tree(win) == 1);
  const int grid = job->across * job->down;
  std::vector<box> boxes = page_boxes(sparse);
  CHECK(grid >= 4);
  CHECK(!boxes.empty() && static_cast<int>(boxes.size()) < grid);
  for (const box &b : boxes)
    CHECK(!b.empty());
  if (boxes.size() >= static_cast<size_t>(grid) || boxes.empty())
    dprintf(report_fd, "sparse tree: %zu pages printed of a grid of %d x %d\n", boxes.size(), job->across,
            job->down);
  const size_t printed = boxes.size();

  // The map page after them.
  std::string legend = artefact("print_sparse_map.ps");
  ready_to_print(legend, PRT_MAP_PAGE);
  CHECK(print_tree(win) == 1);
  boxes = page_boxes(legend);
  CHECK(boxes.size() == printed + 1);
  for (const box &b : boxes)
    CHECK(!b.empty());
  if (boxes.size() != printed + 1)
    dprintf(report_fd, "sparse tree with its map: %zu pages, %zu without\n", boxes.size(), printed);
}

void check_preview(wad *win) {
  // The preview window's area keeps a context that maps the page in points
  // onto the area, as the preview window sets it up.
  Window pw = XtWindow(preview_area);
  HDC area_dc = GetDC(XtWidgetHwnd(preview_area));
  SetMapMode(area_dc, MM_ANISOTROPIC);
  SetWindowExtEx(area_dc, 720, 540, nullptr);
  SetViewportExtEx(area_dc, 270, 202, nullptr);
  XSetDrawableDC(pw, area_dc);
  set_flags(PRT_DEFAULT_FLAGS);
  trendi *pages = trend_create(screen, win, 4);
  CHECK(pages);
  if (!pages)
    return;
  trendi *map = trend_create(pages, win, 5);
  CHECK(map);
  CHECK(trend_draw(pages, nullptr, nullptr) == 1);
  CHECK(job->across == 2 && job->down == 2);
  CHECK(trend_query(pages, TREND_Q_ACROSS) == 2 && trend_query(pages, TREND_Q_DOWN) == 2);
  CHECK(trend_query(pages, TREND_Q_WIDTH) == 720 && trend_query(pages, TREND_Q_HEIGHT) == 540);
  wtest_pump_idle(100);
  GdiFlush();
  // The page grid: the cells' corners are drawn in pen 1 (black).
  msdata *md = static_cast<msdata *>(trend_driver_data(map));
  if (md) {
    HDC dc = XGetDrawableDC(XtWindow(preview_area));
    const int x = static_cast<int>(md->origin_x), y = static_cast<int>(md->origin_y);
    CHECK(md->cell_width > 50 && md->cell_height > 50);
    auto black_near = [dc](int px, int py) {
      for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++)
          if (GetPixel(dc, px + dx, py + dy) == RGB(0, 0, 0))
            return true;
      return false;
    };
    CHECK(black_near(x, y));
    CHECK(black_near(x + md->cell_width, y + md->cell_height));
    CHECK(black_near(x + 2 * md->cell_width, y + 2 * md->cell_height));
    // Outside the map the area stays clear.
    CHECK(GetPixel(dc, x / 2, y / 2) != RGB(0, 0, 0) || (x < 4 && y < 4));
    XReleaseDrawableDC(XtWindow(preview_area), dc);
  }
  wtest_save_window_bmp(XtWidgetHwnd(preview_shell), artefact("print_preview.bmp").c_str());
  // A resize takes a fresh information context.
  trend_invalidate(pages, win, TREND_INV_GEOMETRY);
  CHECK(trend_draw(pages, nullptr, nullptr) == 1);
  CHECK(job->across == 2 && job->down == 2);
  trend_destroy(pages);
  XSetDrawableDC(pw, nullptr);
  ReleaseDC(XtWidgetHwnd(preview_area), area_dc);
}

void check_clipboard(wad *win) {
  const long width = trend_query(screen, TREND_Q_WIDTH), height = trend_query(screen, TREND_Q_HEIGHT);
  long frame_w = -100, frame_h = -100;
  trendi *t = trend_create(nullptr, win, 6);
  CHECK(t);
  if (!t)
    return;
  trend_clear_config(t, TREND_LEGEND); // as the copy command leaves it
  CHECK(trend_draw(t, nullptr, nullptr) == 1);
  trend_destroy(t);
  CHECK(tr_msw_clipboard_placed() == 1);
  CHECK(OpenClipboard(XtWidgetHwnd(tw.shell)));
  HENHMETAFILE emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  CHECK(emf);
  if (emf) {
    ENHMETAHEADER head;
    CHECK(GetEnhMetaFileHeader(emf, sizeof head, &head) == sizeof head);
    HDC ref = XGetDrawableDC(XtWindow(tw.area));
    const long fw = width * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES);
    const long fh = height * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES);
    XReleaseDrawableDC(XtWindow(tw.area), ref);
    frame_w = fw;
    frame_h = fh;
    CHECK(head.rclFrame.left == 0 && head.rclFrame.top == 0);
    CHECK(std::labs(head.rclFrame.right - fw) <= 1 && std::labs(head.rclFrame.bottom - fh) <= 1);
    char desc[128] = {};
    const UINT n = GetEnhMetaFileDescriptionA(emf, sizeof desc, desc);
    const std::string want = std::string("Dendrava") + '\0' + tree_file + '\0' + '\0';
    CHECK(n == want.size() && std::memcmp(desc, want.data(), want.size()) == 0);
    std::string file = artefact("clipboard_tree.emf");
    HENHMETAFILE saved = CopyEnhMetaFileA(emf, test_support::dos_path(file).c_str());
    CHECK(saved);
    if (saved)
      DeleteEnhMetaFile(saved);
    std::string svg = artefact("clipboard_tree.svg");
    std::remove(svg.c_str());
    run("emf2svg-conv -i '" + file + "' -o '" + svg + "'");
    const std::string text = test_support::file_bytes(svg);
    CHECK(text.find("<svg") != std::string::npos);
    // Node texts of the tree: the split fields and the target's categories.
    CHECK(text.find("Sex") != std::string::npos);
    CHECK(text.find("Yes") != std::string::npos);
  }
  CloseClipboard();

  // A clipboard held open elsewhere: the copy is reported lost.
  HWND other = CreateWindowA("STATIC", "holder", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DWORD holder_thread = 0;
  struct holder {
    static DWORD WINAPI run(void *p) {
      HANDLE *events = static_cast<HANDLE *>(p);
      if (OpenClipboard(nullptr)) {
        SetEvent(events[0]);
        WaitForSingleObject(events[1], 5000);
        CloseClipboard();
      } else {
        SetEvent(events[0]);
      }
      return 0;
    }
  };
  HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, holder::run, events, 0, &holder_thread);
  WaitForSingleObject(events[0], 5000);
  t = trend_create(nullptr, win, 6);
  CHECK(t);
  if (t) {
    trend_draw(t, nullptr, nullptr);
    trend_destroy(t);
    CHECK(tr_msw_clipboard_placed() == 0);
    CHECK(std::strstr(tr_msw_error(), "clipboard") != nullptr);
  }
  SetEvent(events[1]);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
  DestroyWindow(other);

  // Without enhanced metafiles: an old-format metafile with its picture
  // header, the same frame in 0.01 mm.
  const int platform = tw.dpy->platform.platform;
  tw.dpy->platform.platform = 0;
  t = trend_create(nullptr, win, 6);
  CHECK(t);
  if (t) {
    trend_clear_config(t, TREND_LEGEND);
    CHECK(trend_draw(t, nullptr, nullptr) == 1);
    trend_destroy(t);
    CHECK(tr_msw_clipboard_placed() == 1);
  }
  tw.dpy->platform.platform = platform;
  CHECK(OpenClipboard(XtWidgetHwnd(tw.shell)));
  HGLOBAL picture = GetClipboardData(CF_METAFILEPICT);
  CHECK(picture);
  const METAFILEPICT *mp = picture ? static_cast<const METAFILEPICT *>(GlobalLock(picture)) : nullptr;
  if (mp) {
    CHECK(mp->mm == MM_ANISOTROPIC && mp->hMF);
    CHECK(std::labs(mp->xExt - frame_w) <= 1 && std::labs(mp->yExt - frame_h) <= 1);
    CHECK(mp->hMF && GetMetaFileBitsEx(mp->hMF, 0, nullptr) > 1000);
    GlobalUnlock(picture);
  }
  CloseClipboard();

  // The map of the clipboard pair never opens.
  CHECK(trend_create(nullptr, win, 7) == nullptr);
}

void check_absent_printer(wad *win) {
  // Device names naming a printer that is not there.
  const char absent[] = "Absent Printer";
  HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + 64);
  DEVNAMES *dn = static_cast<DEVNAMES *>(GlobalLock(names));
  char *base = reinterpret_cast<char *>(dn);
  dn->wDriverOffset = sizeof(DEVNAMES);
  std::strcpy(base + dn->wDriverOffset, "wineps.drv");
  dn->wDeviceOffset = dn->wDriverOffset + 11;
  std::strcpy(base + dn->wDeviceOffset, absent);
  dn->wOutputOffset = static_cast<WORD>(dn->wDeviceOffset + sizeof absent);
  std::strcpy(base + dn->wOutputOffset, "FILE:");
  GlobalUnlock(names);
  HGLOBAL kept = job->device->devnames;
  job->device->devnames = names;
  CHECK(prt_device_context(job->device, 1) == nullptr);
  CHECK(std::strstr(prt_error(), absent) != nullptr);
  CHECK(trend_create(screen, win, 4) == nullptr);
  CHECK(std::strstr(tr_msw_error(), absent) != nullptr);
  job->device->devnames = kept;
  GlobalFree(names);
  // Without a print job the printer drivers do not open.
  tw.give_job = false;
  CHECK(trend_create(nullptr, win, 2) == nullptr);
  tw.give_job = true;
}

} // namespace

int main() {
  XtAppContext app = nullptr;
  tw.file_name = tree_file;
  if (!prt_fix::open(tw, &app, "-arial-r-r-18-p")) {
    dprintf(report_fd, "no tree window or no default printer: %s\n", prt_error());
    return 1;
  }
  preview_shell = XtVaAppCreateShell("printPreview", "Xqz", topLevelShellWidgetClass, nullptr, XtNx, (XtArgVal)330,
                                     XtNy, (XtArgVal)10, XtNwidth, (XtArgVal)270, XtNheight, (XtArgVal)360,
                                     XtNtitle, (XtArgVal) "preview", 0);
  preview_area = preview_shell ? XtVaCreateManagedWidget("da", xmDrawingAreaWidgetClass, preview_shell, XtNwidth,
                                                         (XtArgVal)270, XtNheight, (XtArgVal)360, 0)
                               : nullptr;
  if (preview_shell)
    XtRealizeWidget(preview_shell);
  CHECK(preview_area && XtWindow(preview_area));
  if (!preview_area || !XtWindow(preview_area))
    return 1;
  tw.preview_area = preview_area;
  wtest_pump_idle(200);

  {
    trt::titanic_tree tree(2);
    CHECK(tree.win.root);
    // One level more: every leaf split by the best candidate.
    std::vector<qzt *> nodes;
    trt::all_nodes(tree.win.root, nodes);
    for (qzt *n : nodes)
      if (n->nsplits == 0)
        tree.grow_best(n);
    tree.info()->flags |= 1u; // the root at the left
    tree.win.node = tree.win.root;
    CHECK(prt_fix::show(tw, &tree.win));
    check_job();
    check_printing(&tree.win);
    check_preview(&tree.win);
    check_clipboard(&tree.win);
    check_absent_printer(&tree.win);
    trend_destroy(screen);
    screen = nullptr;
  }
  {
    trt::synth_tree tree(9, false);
    qzt *node = trt::synth_tree::kid(tree.split(tree.win.root, 8), 0);
    for (int i = 0; i < 14; ++i)
      node = trt::synth_tree::kid(tree.split(node, 1), 0);
    tree.win.node = tree.win.root;
    CHECK(prt_fix::show(tw, &tree.win));
    check_sparse_pages(&tree.win);
    trend_destroy(screen);
    screen = nullptr;
  }
  prt_fix::close(tw);
  if (failures)
    dprintf(report_fd, "printing checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
