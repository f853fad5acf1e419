// The dashboard page. Every text from the journal goes into the page as text
// (textContent), never as markup.
"use strict";

const LIVE_POLL_MS = 1000;      // new entries show within two polls at most
const FIGURES_POLL_MS = 30000;  // counts, failures and firmware
const LIVE_ROWS = 100;

const $ = (id) => document.getElementById(id);
let yieldChart = null;
let liveAfter = null;  // the seq to ask after; null until the first answer

function setStatus(text, problem) {
  const status = $("status");
  status.textContent = text;
  status.className = problem ? "problem" : "";
}

async function api(name, params) {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params || {}))
    if (value !== undefined && value !== null && value !== "") query.set(key, String(value));
  const response = await fetch("/api/" + name + (query.toString() ? "?" + query : ""),
                               { credentials: "same-origin", cache: "no-store" });
  let body = null;
  try { body = await response.json(); } catch (error) { body = null; }
  if (!response.ok) throw new Error((body && body.error) || ("HTTP " + response.status));
  return body;
}

// "2026-12-16T06:00:00.000Z" as "2026-12-16 06:00".
function shortTime(text) {
  return typeof text === "string" ? text.replace("T", " ").slice(0, 16) : "";
}
function longTime(text) {
  return typeof text === "string" ? text.replace("T", " ").replace("Z", "").slice(0, 19) : "";
}
function percent(value) {
  return typeof value === "number" ? (value * 100).toFixed(1) + " %" : "–";
}

// A table row of cells; a cell is a text, or [text, class name].
function row(cells, className) {
  const tr = document.createElement("tr");
  if (className) tr.className = className;
  for (const cell of cells) {
    const td = document.createElement("td");
    const [text, kind] = Array.isArray(cell) ? cell : [cell, ""];
    td.textContent = text === null || text === undefined ? "" : String(text);
    if (kind) td.className = kind;
    tr.appendChild(td);
  }
  return tr;
}
function fill(tableId, rows) {
  const body = $(tableId).tBodies[0];
  body.replaceChildren(...rows);
}

function period() {
  const now = new Date();
  const to = new Date(now.getTime() + 60000);
  const spans = { "24h": 1, "7d": 7, "30d": 30 };
  const choice = $("period").value;
  let from;
  if (choice === "today") {
    from = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()));
  } else {
    from = new Date(now.getTime() - (spans[choice] || 1) * 86400000);
  }
  return { from: from.toISOString(), to: to.toISOString() };
}
function todayPeriod() {
  const now = new Date();
  const from = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()));
  return { from: from.toISOString(), to: new Date(from.getTime() + 86400000).toISOString() };
}

async function loadStations() {
  const answer = await api("stations");
  const select = $("station");
  const chosen = select.value;
  const options = [select.options[0]];
  for (const name of answer.stations) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    options.push(option);
  }
  select.replaceChildren(...options);
  select.value = answer.stations.includes(chosen) ? chosen : "";
}

function showSummary(prefix, figures) {
  $(prefix + "-passed").textContent = String(figures.passed);
  $(prefix + "-failed").textContent = String(figures.failed);
  $(prefix + "-fpy").textContent = percent(figures.first_pass_yield);
}

async function loadSummary(station) {
  const answer = await api("summary", { station });
  showSummary("shift", answer.shift);
  showSummary("day", answer.day);
}

function drawChart(buckets) {
  if (typeof Chart === "undefined") return;  // libjs-chart.js missing: the table stays
  const labels = buckets.map((b) => shortTime(b.start));
  const data = {
    labels,
    datasets: [
      { label: "passed", data: buckets.map((b) => b.passed), backgroundColor: "#2b8a3e", stack: "units" },
      { label: "failed", data: buckets.map((b) => b.failed), backgroundColor: "#c92a2a", stack: "units" },
      { label: "first-pass yield %", type: "line", yAxisID: "yield", borderColor: "#1c7ed6",
        data: buckets.map((b) => (typeof b.first_pass_yield === "number" ? b.first_pass_yield * 100 : null)) },
    ],
  };
  if (yieldChart) {
    yieldChart.data = data;
    yieldChart.update();
    return;
  }
  yieldChart = new Chart($("yield-chart"), {
    type: "bar",
    data,
    options: {
      animation: false,
      maintainAspectRatio: false,
      scales: {
        x: { stacked: true },
        y: { stacked: true, beginAtZero: true, title: { display: true, text: "units" } },
        yield: { position: "right", min: 0, max: 100, grid: { drawOnChartArea: false },
                 title: { display: true, text: "first-pass yield %" } },
      },
    },
  });
}

async function loadYield(station) {
  const bucket = $("bucket").value;
  $("bucket-name").textContent = bucket;
  const answer = await api("yield", { station, bucket, ...period() });
  fill("yield", answer.buckets.map((b) => row([
    [shortTime(b.start), "time"], [b.passed, "number"], [b.failed, "number"], [percent(b.first_pass_yield), "number"]])));
  drawChart(answer.buckets);
}

async function loadStationTable() {
  const answer = await api("yield", { group: "station", bucket: "day", ...todayPeriod() });
  fill("stations", answer.buckets.map((b) => row([
    b.station, [b.passed, "number"], [b.failed, "number"], [percent(b.first_pass_yield), "number"]])));
}

async function loadFailures(station) {
  const answer = await api("failures", { station, limit: 10, ...period() });
  fill("failures", answer.failures.map((f) => row([
    f.operation, f.step === null ? "" : String(f.step), [f.message, "message"], [f.count, "number"]])));
}

async function loadFirmware(station) {
  const answer = await api("firmware", { station });
  fill("firmware", answer.firmware.map((f) => row([
    f.file_name, [f.sha256, "hash"], f.header, [f.units, "number"]])));
}

function firmwareText(entry) {
  return entry.firmware_name === null ? "" : entry.firmware_name + " " + (entry.firmware_sha256 || "").slice(0, 12);
}

async function loadUnit(instance) {
  const answer = await api("unit", { instance });
  const firmware = answer.firmware;
  $("unit-firmware").textContent = firmware
    ? "Carries " + firmware.file_name + " (SHA-256 " + firmware.sha256 + "), flashed " +
      longTime(firmware.flashed_at) + " on " + firmware.station
    : (answer.entries.length ? "No successful flash journalled." : "No entry of this unit.");
  fill("unit-history", answer.entries.map((e) => row([
    [longTime(e.time), "time"], e.station, e.operation, e.step_index === null ? "" : String(e.step_index), e.result,
    [e.message, "message"], firmwareText(e)], e.result === "success" ? "" : "failed")));
}

function liveRow(e, fresh) {
  const classes = [e.result === "success" ? "" : "failed", fresh ? "fresh" : ""].join(" ").trim();
  const tr = row([[longTime(e.time), "time"], e.station, e.operation, e.instance, e.result, [e.message, "message"]], classes);
  tr.dataset.seq = String(e.seq);
  return tr;
}

async function pollNewest() {
  const first = liveAfter === null;
  // after 0 at first: the newest LIVE_ROWS entries of the whole journal.
  const answer = await api("entries", { after: first ? 0 : liveAfter, limit: LIVE_ROWS });
  liveAfter = answer.next;
  const body = $("newest").tBodies[0];
  for (const e of answer.entries) body.insertBefore(liveRow(e, !first), body.firstChild);
  while (body.rows.length > LIVE_ROWS) body.deleteRow(body.rows.length - 1);
}

async function refreshFigures() {
  const station = $("station").value;
  try {
    await loadStations();
    await Promise.all([loadSummary(station), loadYield(station), loadStationTable(), loadFailures(station),
                       loadFirmware(station)]);
    setStatus("updated " + new Date().toISOString().slice(11, 19) + " UTC", false);
    document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed || 0) + 1);
  } catch (error) {
    setStatus("not updated: " + error.message, true);
  }
}

async function liveLoop() {
  try {
    await pollNewest();
    document.body.dataset.live = String(Number(document.body.dataset.live || 0) + 1);
  } catch (error) {
    setStatus("live list not updated: " + error.message, true);
  }
  setTimeout(liveLoop, LIVE_POLL_MS);
}

function start() {
  for (const id of ["station", "period", "bucket"]) $(id).addEventListener("change", refreshFigures);
  $("unit-form").addEventListener("submit", (event) => {
    event.preventDefault();
    loadUnit($("unit-instance").value).catch((error) => {
      $("unit-firmware").textContent = "Not shown: " + error.message;
      fill("unit-history", []);
    });
  });
  refreshFigures();
  setInterval(refreshFigures, FIGURES_POLL_MS);
  liveLoop();
}

start();
