// Item labels drawn on a paged device (a printer, a PDF writer): the plan of
// core/labels/labeljob.h, each label's texts and bar code at its place on
// the sheet, everything moved and scaled by the desk's printer correction.
// The page is A4 portrait at actual size, without margins: a position on
// the page is a position on the sheet.
#pragma once
#include <string>

#include "core/labels/labeljob.h"

class QPagedPaintDevice;

// A4 portrait without margins; the painter's origin is the paper's corner.
void SetLabelPageLayout(QPagedPaintDevice& device);

// Plans the job with libzint measuring the symbols (PlanLabels): "" and the
// plan, or the refusal.
std::string PlanLabelJob(const sLabelJob& job, sLabelPlan& plan);

// Draws a planned job (the labels, or the calibration page) on a device with
// the label page layout. Returns the number of pages, 0 when the device
// cannot be painted on.
int RenderLabels(const sLabelJob& job, const sLabelPlan& plan, QPagedPaintDevice& device);

// Plans the job and writes it to a PDF file at actual size; works without a
// running Qt application (velmo-cli). A refused job writes no file; a file
// is replaced only when the whole PDF could be written. False with the
// refusal or the reason in error.
bool RenderLabelsPdf(const sLabelJob& job, const std::string& path, sLabelCount* count, std::string* error);
