#!/usr/bin/env node
// How fast the page of `booktool export --format html` opens and answers
// a click in headless chromium.
//
// bench/page_timing.js PAGE NODE_MODULES [CHROMIUM]
//
// Prints one JSON line: open_ms, from the start of the navigation to the
// end of the load event (the page's script has numbered the tree and
// drawn the start by then), and click_ms, from a click on the most
// played move to the next frame after the page has drawn the position
// (the median of five clicks, each back at the start first).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");

const [page, nodeModules, chromium = "/usr/bin/chromium"] = process.argv.slice(2);
const puppeteer = require(path.resolve(nodeModules, "puppeteer-core"));

async function main() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "page-timing-"));
    const args = ["--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", `--user-data-dir=${profile}`];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                            protocolTimeout: 120000});
    try {
        const tab = await browser.newPage();
        await tab.goto("file://" + path.resolve(page), {waitUntil: "load", timeout: 120000});
        const open = await tab.evaluate(() => {
            const navigation = performance.getEntriesByType("navigation")[0];
            return navigation.loadEventEnd - navigation.startTime;
        });
        const clicks = [];
        for (let i = 0; i < 5; ++i) {
            clicks.push(await tab.evaluate(async () => {
                document.getElementById("to-start").click();
                const row = document.querySelector("#moves tbody tr.playable");
                const before = document.getElementById("board").dataset.epd;
                const start = performance.now();
                row.click();
                await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
                if (document.getElementById("board").dataset.epd === before)
                    throw new Error("the click changed nothing");
                return performance.now() - start;
            }));
        }
        clicks.sort((a, b) => a - b);
        console.log(JSON.stringify({open_ms: open, click_ms: clicks[2]}));
    } finally {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true});
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
