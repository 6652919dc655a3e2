// The dashboard's page: the device table, refreshed every few seconds
// (the refresh is what makes the dashboard ask the devices), and the forms
// that send commands of marvoxctl to the chosen device.
"use strict";

const key = new URLSearchParams(location.search).get("key") || "";
const refreshSeconds = 5;
let chosen = null;
let allowActions = false;

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function seen(seconds) {
  if (seconds === null) return "never";
  if (seconds < 1) return "just now";
  if (seconds < 120) return Math.round(seconds) + " s ago";
  return Math.round(seconds / 60) + " min ago";
}

function runtimeCell(device) {
  if (device.running === null) return ["runtime", "unknown"];
  return device.running ? ["runtime running", "running"] : ["runtime stopped", "not running"];
}

function showDevices(devices) {
  const body = document.querySelector("#devices tbody");
  const rows = devices.map((device) => {
    const row = element("tr");
    row.dataset.device = device.name;
    if (device.name === chosen) row.classList.add("chosen");
    if (device.state !== "reachable") row.classList.add("stale");
    const [runtimeClass, runtimeText] = runtimeCell(device);
    const state = device.asking && device.state === "not asked yet" ? "asking…" : device.state;
    const cells = [
      ["name", device.name],
      ["address", device.address],
      ["tags", device.tags.join(", ")],
      ["state " + device.state.replace(/ /g, "-"), state],
      [runtimeClass, runtimeText],
      ["processor", device.processor || "—"],
      ["os", device.operatingSystem || (device.seenSecondsAgo === null ? "—" : "no version text")],
      ["locale", device.locale || "—"],
      ["version", device.version || "—"],
      ["seen", seen(device.seenSecondsAgo)],
    ];
    for (const [className, text] of cells) row.append(element("td", className, text));
    if (device.problem) row.title = device.problem;
    row.addEventListener("click", () => choose(device.name));
    return row;
  });
  body.replaceChildren(...rows);
}

function showMode() {
  const mode = document.getElementById("mode");
  mode.textContent = allowActions ? "actions allowed, audited" : "read only";
  mode.classList.toggle("actions", allowActions);
  for (const part of document.querySelectorAll(".action")) {
    if (!allowActions) part.remove();
  }
}

async function refresh() {
  const trouble = document.getElementById("trouble");
  try {
    const response = await fetch("api/devices", { headers: { "X-Dashboard-Key": key }, cache: "no-store" });
    if (!response.ok) throw new Error(await response.text());
    const board = await response.json();
    if (allowActions !== board.allowActions || !document.getElementById("mode").textContent) {
      allowActions = board.allowActions;
      showMode();
    }
    showDevices(board.devices);
    document.getElementById("updated").textContent = "updated " + new Date().toLocaleTimeString();
    trouble.hidden = true;
    const pending = board.devices.some((device) => device.asking);
    setTimeout(refresh, (pending ? 1 : refreshSeconds) * 1000);
  } catch (failure) {
    trouble.textContent = "The dashboard does not answer: " + failure.message;
    trouble.hidden = false;
    setTimeout(refresh, refreshSeconds * 1000);
  }
}

function choose(name) {
  chosen = name;
  document.getElementById("chosen").textContent = name;
  document.getElementById("detail").hidden = false;
  for (const row of document.querySelectorAll("#devices tbody tr"))
    row.classList.toggle("chosen", row.dataset.device === name);
}

function showAnswer(command, answer) {
  const item = element("li", "answer");
  item.dataset.status = answer.status;
  item.dataset.command = command;
  const kind = answer.status === "done" ? "done" : answer.status === "negative" ? "negative" : "failed";
  item.append(element("span", "status " + kind, answer.status));
  item.append(element("span", "quiet", answer.device + " · " + command + ": "));
  item.append(element("span", "words", answer.message));
  document.getElementById("answers").prepend(item);
}

async function send(command, fields) {
  const device = chosen;
  try {
    const response = await fetch("api/command", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Dashboard-Key": key },
      body: JSON.stringify({ device, command, fields }),
    });
    const answer = await response.json();
    showAnswer(command, answer);
  } catch (failure) {
    showAnswer(command, { status: "failed", device, message: "the dashboard did not answer: " + failure.message });
  }
}

const value = (id) => document.getElementById(id).value;
const names = () => value("task-names").split(",").map((name) => name.trim()).filter((name) => name !== "");

const buttons = {
  "runtime-start": () => send("runtime start", { path: value("runtime-path") }),
  "runtime-stop": () => send("runtime stop", {}),
  "runtime-reload": () => send("runtime reload", {}),
  "task-check": () => send("task check", { tasks: names() }),
  "task-start": () => names().forEach((task) => send("task start", { directory: value("task-directory"), task })),
  "task-end": () => names().forEach((task) => send("task end", { task })),
  "profile-read": () =>
    send("profile get", { file: value("profile-file"), section: value("profile-section"), key: value("profile-key") }),
  "profile-write": () =>
    send("profile set", {
      file: value("profile-file"), section: value("profile-section"), key: value("profile-key"),
      value: value("profile-value"),
    }),
  "registry-read": () =>
    send("registry get", { root: value("registry-root"), key: value("registry-key"), name: value("registry-name") }),
  "registry-write": () =>
    send("registry set", {
      root: value("registry-root"), key: value("registry-key"), name: value("registry-name"),
      data: value("registry-data"),
    }),
};

for (const [id, action] of Object.entries(buttons)) {
  document.getElementById(id).addEventListener("click", () => {
    if (chosen) action();
  });
}

refresh();
