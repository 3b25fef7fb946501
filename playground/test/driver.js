// What the playground's browser test and benchmark share: finding
// Chromium (on PATH, or QUARN_CHROMIUM), starting it headless with a new
// empty profile and without its background connections, opening the page
// and pressing its buttons, running the native programs for comparison,
// and reading a PNG screenshot.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

// Exits 77 (skipped), or under CI (CI=true) fails, when a tool is missing.
function needs(what) {
    if (process.env.CI === 'true') {
        console.log(`FAIL: ${what} is required under CI`);
        process.exit(1);
    }
    console.log(`${what}: skipped`);
    process.exit(77);
}

function findChromium() {
    if (process.env.QUARN_CHROMIUM)
        return process.env.QUARN_CHROMIUM;
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
        for (const directory of (process.env.PATH || '').split(path.delimiter)) {
            const candidate = path.join(directory, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch (error) {
                // not here
            }
        }
    }
    return null;
}

function loadPlaywright() {
    try {
        return require('playwright-core');
    } catch (error) {
        needs('playwright-core (npm ci in playground/test)');
    }
}

async function launch() {
    const executablePath = findChromium();
    if (!executablePath)
        needs('chromium');
    const {chromium} = loadPlaywright();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-playground-profile-'));
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync'];
    // Chromium's sandbox does not start as root (CI runs as root): only
    // then is it turned off (Playwright then passes --no-sandbox).
    const root = process.getuid && process.getuid() === 0;
    const context = await chromium.launchPersistentContext(profile, {
        executablePath, headless: true, args, chromiumSandbox: !root,
        viewport: {width: 1400, height: 1000}, acceptDownloads: true,
    });
    const close = async () => {
        await context.close();
        fs.rmSync(profile, {recursive: true, force: true});
    };
    return {context, close};
}

// Opens the page and waits until its programs are ready. Every request
// that leaves the page (anything but file:, blob: and data:, and the
// origin given) and every error in the page is collected.
async function openPage(context, url, allowedOrigin) {
    const page = context.pages()[0] || await context.newPage();
    const problems = [];
    page.on('request', (request) => {
        const target = request.url();
        if (/^(file|blob|data):/.test(target) || target.startsWith('about:'))
            return;
        if (allowedOrigin && target.startsWith(allowedOrigin))
            return;
        problems.push('request to ' + target);
    });
    page.on('pageerror', (error) => problems.push('error in the page: ' + error.message));
    page.on('console', (message) => {
        if (message.type() === 'error')
            problems.push('console error: ' + message.text());
    });
    await page.goto(url);
    await page.evaluate(() => window.quarnPlayground.ready);
    return {page, problems};
}

// Presses a button that starts a run and waits until the run is over.
async function press(page, selector) {
    const runs = await page.evaluate(() => window.quarnPlayground.runs());
    await page.click(selector);
    await page.waitForFunction((n) => window.quarnPlayground.runs() > n && !window.quarnPlayground.busy(),
                               runs, {timeout: 60000});
    const result = await page.evaluate(() => window.quarnPlayground.lastResult());
    if (result) {
        for (const [file, text] of Object.entries(result.outputs))
            result.outputs[file] = Buffer.from(text, 'base64');
    }
    return result;
}

async function openFile(page, file) {
    await page.click(`#files button[data-path="${file}"]`);
}

// Runs a native program; its status, standard output and standard error.
function runNative(program, args, cwd) {
    const run = childProcess.spawnSync(program, args, {cwd, env: Object.assign({}, process.env, {LC_ALL: 'C'})});
    if (run.error)
        throw run.error;
    return {status: run.status, stdout: run.stdout, stderr: run.stderr};
}

// Every regular file under a directory, by its path below it: its bytes,
// and its identity and time of change.
function readTree(directory, prefix = '', found = {}) {
    for (const entry of fs.readdirSync(directory, {withFileTypes: true})) {
        const full = path.join(directory, entry.name);
        if (entry.isDirectory()) {
            readTree(full, prefix + entry.name + '/', found);
        } else if (entry.isFile()) {
            const stat = fs.statSync(full, {bigint: true});
            found[prefix + entry.name] = {bytes: fs.readFileSync(full), identity: `${stat.ino}:${stat.mtimeNs}`};
        }
    }
    return found;
}

// The files a native run in directory wrote, against before (readTree's):
// new ones, other files now (an output is put in place by renaming) and
// changed ones; by path, their bytes.
function madeSince(before, directory) {
    const made = {};
    for (const [file, now] of Object.entries(readTree(directory))) {
        const earlier = before[file];
        if (!earlier || earlier.identity !== now.identity || !earlier.bytes.equals(now.bytes))
            made[file] = now.bytes;
    }
    return made;
}

// A PNG as RGBA rows (8-bit truecolour or greyscale, with or without alpha,
// as Chromium's screenshots and zsim's pictures are).
function decodePng(buffer) {
    let at = 8;
    let width = 0, height = 0, depth = 0, colour = 0;
    const data = [];
    let palette = null;
    while (at < buffer.length) {
        const length = buffer.readUInt32BE(at);
        const type = buffer.toString('ascii', at + 4, at + 8);
        const chunk = buffer.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = chunk.readUInt32BE(0);
            height = chunk.readUInt32BE(4);
            depth = chunk[8];
            colour = chunk[9];
        } else if (type === 'PLTE') {
            palette = chunk;
        } else if (type === 'IDAT') {
            data.push(chunk);
        }
        at += 12 + length;
    }
    const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour];
    const bitsPerPixel = channels * depth;
    const stride = Math.ceil(width * bitsPerPixel / 8);
    const step = Math.max(1, bitsPerPixel / 8);
    const raw = zlib.inflateSync(Buffer.concat(data));
    const rows = [];
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let x = 0; x < stride; ++x) {
            const left = x >= step ? line[x - step] : 0;
            const up = previous[x];
            const corner = x >= step ? previous[x - step] : 0;
            let add = 0;
            if (filter === 1) add = left;
            else if (filter === 2) add = up;
            else if (filter === 3) add = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - corner;
                const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            }
            line[x] = (line[x] + add) & 255;
        }
        previous = line;
        const pixels = [];
        for (let x = 0; x < width; ++x) {
            if (depth < 8) {
                const bit = x * depth;
                const value = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
                if (colour === 3) {
                    pixels.push([palette[value * 3], palette[value * 3 + 1], palette[value * 3 + 2]]);
                } else {
                    const grey = Math.round(value * 255 / ((1 << depth) - 1));
                    pixels.push([grey, grey, grey]);
                }
            } else {
                const p = line.subarray(x * channels, (x + 1) * channels);
                if (colour === 0 || colour === 4) pixels.push([p[0], p[0], p[0]]);
                else if (colour === 3) pixels.push([palette[p[0] * 3], palette[p[0] * 3 + 1], palette[p[0] * 3 + 2]]);
                else pixels.push([p[0], p[1], p[2]]);
            }
        }
        rows.push(pixels);
    }
    return {width, height, rows};
}

module.exports = {needs, findChromium, launch, openPage, press, openFile, runNative, readTree, madeSince, decodePng};
