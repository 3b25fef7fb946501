#!/usr/bin/env node
// The playground in a real browser: headless Chromium opens the page from
// file://, and the test presses its buttons as a user would. For every
// example, the program files, typing text, listings, export files, raw
// images and lister's layouts that the page makes must be byte for byte
// those of the native programs run with the same command line, in a copy
// of examples/ that goes through the same runs in the same order; so must
// what quarn and zsim print. Then: every test file ends with the same
// "N passed, N failed" line; a source with mistakes shows each message
// and its note, each a link that puts the caret on its line; a routine
// run with registers set and a memory dump prints what zsim prints, and
// its screen buffer shows as zsim's own PNG in a page whose screenshot is
// not blank; the T-state limit ends a runaway loop and Stop ends a run at
// once; the files typed are still there after a reload; outputs have mode
// 0644; no request leaves the page; the page weighs under 400 kB
// compressed. The variant that loads the module's
// files is opened from a server on 127.0.0.1 and assembles the same bytes.
// Last, the same comparison is run on a copy of the page whose module has
// one byte changed (a letter of the listing's header): it must fail.
//
// Usage: browser_test.js PAGE WEB_DIR NATIVE_BIN_DIR SOURCE_DIR
// Prints one line per check and "N passed, N failed"; exits 77 (skipped)
// where Chromium or playwright-core is missing, except under CI. With
// QUARN_PLAYGROUND_SCREENSHOT=FILE the screenshot after the run is kept.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const driver = require('./driver');

const [pagePath, webDir, nativeBin, sourceDir] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!sourceDir) {
    console.log('usage: browser_test.js PAGE WEB_DIR NATIVE_BIN_DIR SOURCE_DIR');
    process.exit(2);
}
for (const program of ['quarn', 'lister', 'zsim']) {
    if (!fs.existsSync(path.join(nativeBin, program))) {
        console.log(`FAIL: no native ${program} in ${nativeBin} (build it first: bash scripts/build.sh)`);
        process.exit(1);
    }
}

let passed = 0;
let failed = 0;
function check(what, ok, detail) {
    if (ok) {
        ++passed;
        console.log('ok: ' + what);
    } else {
        ++failed;
        console.log('FAIL: ' + what + (detail ? '\n  ' + String(detail).split('\n').join('\n  ') : ''));
    }
    return ok;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-playground-test-'));
process.on('exit', () => fs.rmSync(scratch, {recursive: true, force: true}));

// A fresh copy of examples/, where the native programs go through the
// page's runs.
function nativeTree(name) {
    const directory = path.join(scratch, name);
    fs.cpSync(path.join(sourceDir, 'examples'), directory, {recursive: true});
    return directory;
}

function nativeRun(command, root, extra = []) {
    return driver.runNative(path.join(nativeBin, command.args[0]), command.args.slice(1).concat(extra),
                            path.join(root, command.cwd));
}

// The differences between two sets of files (names and bytes).
function differences(pageFiles, nativeFiles) {
    const found = [];
    for (const file of new Set([...Object.keys(pageFiles), ...Object.keys(nativeFiles)])) {
        if (!(file in pageFiles))
            found.push(`${file}: written by the native program only`);
        else if (!(file in nativeFiles))
            found.push(`${file}: written by the page only`);
        else if (!Buffer.from(pageFiles[file]).equals(nativeFiles[file]))
            found.push(`${file}: ${pageFiles[file].length} bytes in the page, ${nativeFiles[file].length} native, other bytes`);
    }
    return found;
}

function pick(files, test) {
    return Object.fromEntries(Object.entries(files).filter(([file]) => test(file)));
}

const isLister = (file) => /-lister\.(txt|html)$/.test(file);
const isRaw = (file) => file.endsWith('.bin');

// Assembles one file in the page and the same natively in root; the
// differences found, and the page's result.
async function assembleAndCompare(page, file, root) {
    await driver.openFile(page, file);
    const before = driver.readTree(root);
    const result = await driver.press(page, '#assemble');
    const [main, raw, ...listers] = result.commands;
    const found = [];
    // The raw images come from a run of their own on the files as they were.
    const rawRoot = path.join(scratch, 'raw-' + path.basename(root) + '-' + Date.now());
    fs.cpSync(root, rawRoot, {recursive: true});
    const native = nativeRun(main, root);
    if (native.status !== main.status)
        found.push(`quarn's status: ${main.status} in the page, ${native.status} native`);
    if (native.stderr.toString() !== main.stderr)
        found.push(`quarn's messages differ:\n${main.stderr}\n-- native:\n${native.stderr}`);
    const made = driver.madeSince(before, root);
    found.push(...differences(pick(result.outputs, (f) => !isLister(f) && !isRaw(f)), made));
    if (raw && raw.args.includes('-r')) {
        nativeRun(raw, rawRoot);
        const rawMade = pick(driver.madeSince(before, rawRoot), isRaw);
        found.push(...differences(pick(result.outputs, isRaw), rawMade));
    } else {
        listers.unshift(raw);
    }
    const afterQuarn = driver.readTree(root);
    for (const lister of listers.filter(Boolean))
        nativeRun(lister, root);
    found.push(...differences(pick(result.outputs, isLister), pick(driver.madeSince(afterQuarn, root), isLister)));
    return {found, result, native};
}

async function selectionLine(page) {
    return page.evaluate(() => {
        const source = document.getElementById('source');
        return source.value.slice(0, source.selectionStart).split('\n').length;
    });
}

function serve(directory) {
    const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
        const file = path.join(directory, path.basename(name));
        if (!fs.existsSync(file)) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A copy of the inline page whose module writes one byte of every listing
// otherwise: "Source file:" where its second line says "Source File:".
function tamperedPage() {
    const html = fs.readFileSync(pagePath, 'utf8');
    const match = html.match(/(<script id="quarn-module-wasm" type="text\/plain">)([^<]*)(<\/script>)/);
    const wasm = Buffer.from(match[2], 'base64');
    const at = wasm.indexOf(Buffer.from('Source File: %s\n'));
    if (at < 0 || wasm.indexOf(Buffer.from('Source File: %s\n'), at + 1) >= 0)
        return null;
    wasm[at + 7] = 'f'.charCodeAt(0);
    const file = path.join(scratch, 'tampered.html');
    fs.writeFileSync(file, html.replace(match[0], () => match[1] + wasm.toString('base64') + match[3]));
    return file;
}

const EXAMPLES = ['minimal.asm', 'tables.asm', 'mathlib.asm', 'versions.asm', 'usemath.asm'];
const MISTAKE = '        org 0E315h\ntwice:  nop\n        ld a,b\ntwice:  ret\n        dajnz twice\n';

// The page as a server would send it compressed (gzip, best compression).
const PAGE_LIMIT = 400 * 1000;

async function main() {
    const compressed = require('zlib').gzipSync(fs.readFileSync(pagePath), {level: 9}).length;
    check(`the page weighs ${(compressed / 1000).toFixed(0)} kB compressed, under ${PAGE_LIMIT / 1000} kB`,
          compressed < PAGE_LIMIT);
    const {context, close} = await driver.launch();
    try {
        const {page, problems} = await driver.openPage(context, 'file://' + pagePath);
        const root = nativeTree('native');
        check('a new page shows minimal.asm, the first example', await page.textContent('#current-file') === 'minimal.asm');

        // --- Every example, assembled with the options of its header.
        for (const file of EXAMPLES) {
            const {found, result, native} = await assembleAndCompare(page, file, root);
            check(`${file}: ${result.commands[0].args.join(' ')}: every output and message as native`,
                  found.length === 0, found.join('\n'));
            if (file === 'versions.asm') {
                // Every tab can be reached after a long source's results
                // (nothing of the editor lies over them).
                const tabs = await page.$$eval('#tabs [role="tab"]', (list) => list.map((b) => b.dataset.tab));
                const reached = [];
                for (const tab of tabs) {
                    await page.click(`#tabs [data-tab="${tab}"]`, {timeout: 5000}).catch(() => {});
                    if (await page.isVisible(`#tab-${tab}`))
                        reached.push(tab);
                }
                check('every tab of the results opens after a long source', reached.length === tabs.length,
                      `opened ${reached.join(' ')} of ${tabs.join(' ')}`);
            }
            if (file === 'minimal.asm') {
                const shown = await page.textContent('#summary');
                const desktop = native.stderr.toString().split('\n').filter((l) => l.startsWith(' * Version ')).join('\n');
                check('minimal.asm: the page shows the summary line of the desktop', shown === desktop && shown !== '',
                      `page: ${shown}\nnative: ${desktop}`);
                const modes = Object.values(result.modes);
                check('outputs in the page\'s files have mode 0644', modes.length > 0 && modes.every((m) => m === 0o644),
                      JSON.stringify(result.modes));
                const views = await page.evaluate(() => ({
                    listing: document.getElementById('listing').textContent,
                    typing: document.getElementById('typing').textContent,
                    lister: document.getElementById('lister').textContent,
                    html: document.getElementById('lister-html').srcdoc,
                    downloads: Array.from(document.querySelectorAll('#downloads a'), (a) => a.download),
                }));
                check('the views show the listing, the typing text and both lister layouts',
                      views.listing.includes('Source File:') && views.typing.length > 0 &&
                      views.lister.includes('MINIMAL') && views.html.startsWith('<!DOCTYPE html>'),
                      JSON.stringify(views).slice(0, 400));
                check('downloads offer the .prg, .81, .lst and raw image',
                      ['minimal.prg', 'minimal.81', 'minimal-1.1K.lst', 'minimal.bin'].every((n) => views.downloads.includes(n)),
                      views.downloads.join(' '));
                await page.click('#tabs [data-tab="downloads"]');
                const [download] = await Promise.all([page.waitForEvent('download'),
                                                      page.click('#downloads a[download="minimal.prg"]')]);
                const saved = path.join(scratch, 'downloaded.prg');
                await download.saveAs(saved);
                check('the downloaded minimal.prg is the native one, byte for byte',
                      fs.readFileSync(saved).equals(fs.readFileSync(path.join(root, 'minimal.prg'))));
            }
        }

        // --- With -t and -j, and -D, for the first example.
        await driver.openFile(page, 'minimal.asm');
        await page.check('#opt-t');
        await page.check('#opt-j');
        await page.fill('#opt-defines', 'EXTRA=3');
        await page.dispatchEvent('#opt-defines', 'change');
        await page.selectOption('#lister-layout', 'ascii81p');
        {
            const {found, result} = await assembleAndCompare(page, 'minimal.asm', root);
            const args = result.commands[0].args.join(' ');
            check(`minimal.asm: ${args}: every output and message as native`,
                  found.length === 0 && args.includes(' -t -j -D EXTRA=3'), found.join('\n') || args);
        }
        {
            // A row of more than 70 characters: the ascii81p layout's
            // continuation holds a NUL byte, in the file and on standard
            // output alike.
            const long = fs.readFileSync(path.join(sourceDir, 'tests/cases/lister/ascii81p-continuation/in/long.prg'));
            const native = driver.runNative(path.join(nativeBin, 'lister'), ['-f', 'ascii81p', 'long.prg'],
                                            path.dirname(path.join(sourceDir, 'tests/cases/lister/ascii81p-continuation/in/long.prg')));
            const inPage = await page.evaluate(async (bytes) => {
                const files = {'long.prg': new Uint8Array(bytes)};
                const file = await window.quarnPlayground.run(['lister', '-f', 'ascii81p', '-o', 'long.txt', 'long.prg'], '', files);
                const printed = await window.quarnPlayground.run(['lister', '-f', 'ascii81p', 'long.prg'], '', files);
                return {file: Array.from(file.outputs['long.txt'] || []), stdout: Array.from(printed.stdout)};
            }, Array.from(long));
            check('lister\'s ascii81p layout arrives with its NUL bytes, from a file and from standard output',
                  native.stdout.includes(0) && Buffer.from(inPage.file).equals(native.stdout) &&
                  Buffer.from(inPage.stdout).equals(native.stdout));
        }
        await page.selectOption('#lister-layout', 'two-column');

        // --- Every test file, with the version of its header.
        for (const test of ['minimal', 'tables', 'mathlib', 'versions']) {
            const file = `tests/${test}_test.asm`;
            await driver.openFile(page, file);
            const result = await driver.press(page, '#test');
            const command = result.commands[0];
            const native = nativeRun(command, root, ['-I', path.join(sourceDir, 'zsim')]);
            const shown = (await page.textContent('#run-output')).trim().split('\n').pop();
            const line = native.stdout.toString().trim().split('\n').pop();
            check(`${file}: ${command.args.join(' ')}: "${shown}" as native`,
                  command.stdout === native.stdout.toString() && command.status === native.status &&
                  /^[1-9]\d* passed, 0 failed$/.test(shown) && shown === line,
                  `page: ${command.stdout}\nnative: ${native.stdout}`);
        }

        // --- A source with mistakes: each message and its note, linked.
        await page.fill('#new-file-name', 'mistake.asm');
        await page.click('#new-file');
        await page.click('#source');
        await page.keyboard.type(MISTAKE);
        {
            const result = await driver.press(page, '#assemble');
            const native = driver.runNative(path.join(nativeBin, 'quarn'), ['mistake.asm'],
                                            (fs.writeFileSync(path.join(root, 'mistake.asm'), MISTAKE), root));
            check('mistake.asm: the messages are those of the native quarn',
                  result.commands[0].stderr === native.stderr.toString() && result.commands[0].status === 1,
                  result.commands[0].stderr);
            const items = await page.$$eval('#messages li', (list) => list.map((li) => ({
                kind: li.className, text: li.textContent,
                line: li.querySelector('a') ? li.querySelector('a').dataset.line : null})));
            const error = items.findIndex((i) => i.kind === 'error' && i.text.includes("Label 'twice' already defined"));
            check('the error is shown with a link to its line, its note under it with a link to the first definition',
                  error >= 0 && items[error].line === '4' && items[error + 1].kind === 'note' &&
                  items[error + 1].line === '2' && items[error + 1].text.includes('first defined here'),
                  JSON.stringify(items));
            await driver.openFile(page, 'minimal.asm');
            await page.click('#messages li.note a[data-line="2"]');
            check('a click on the note opens the file at its line',
                  await page.textContent('#current-file') === 'mistake.asm' && await selectionLine(page) === 2);
            await page.click('#messages li.error a[data-line="5"]');
            check('a click on the next message goes to its line', await selectionLine(page) === 5);
        }

        // --- A routine with registers set, a memory dump, the screen.
        await driver.openFile(page, 'mathlib.asm');
        await page.fill('#run-start', 'mul8');
        await page.fill('#run-set', 'h=12 e=11');
        await page.fill('#run-dump', 'mul8:4');
        await page.dispatchEvent('#run-dump', 'change');
        {
            const result = await driver.press(page, '#run');
            const command = result.commands[0];
            const native = nativeRun(command, root);
            check(`mathlib.asm: ${command.args.join(' ')}: registers and memory as native`,
                  command.stdout === native.stdout.toString() && command.stdout.includes('HL=0084'),
                  `page: ${command.stdout}\nnative: ${native.stdout}`);
        }
        const draw = fs.readFileSync(path.join(sourceDir, 'tests/cases/zsim/screen/in/draw.asm'), 'utf8');
        await page.fill('#new-file-name', 'draw.asm');
        await page.click('#new-file');
        await page.fill('#source', draw);
        await page.selectOption('#run-version', '2.0V');
        await page.check('#run-screen');
        {
            const result = await driver.press(page, '#run');
            const command = result.commands[0];
            fs.writeFileSync(path.join(root, 'draw.asm'), draw);
            fs.rmSync(path.join(root, 'screen.png'), {force: true});
            const native = nativeRun(command, root);
            const picture = fs.readFileSync(path.join(root, 'screen.png'));
            check(`draw.asm: ${command.args.join(' ')}: the screen picture is zsim's own`,
                  result.outputs['screen.png'] && result.outputs['screen.png'].equals(picture) &&
                  command.stdout === native.stdout.toString());
            const size = await page.evaluate(() => {
                const img = document.getElementById('screen');
                return img.complete ? [img.naturalWidth, img.naturalHeight] : null;
            });
            check('the page shows the screen buffer as the picture zsim drew',
                  size && size[0] === picture.readUInt32BE(16) && size[1] === picture.readUInt32BE(20),
                  JSON.stringify(size));
            await page.locator('#screen').scrollIntoViewIfNeeded();
            const png = await page.screenshot();
            if (process.env.QUARN_PLAYGROUND_SCREENSHOT)
                fs.writeFileSync(process.env.QUARN_PLAYGROUND_SCREENSHOT, png);
            const shot = driver.decodePng(png);
            const colours = new Set();
            for (const row of shot.rows)
                for (const [r, g, b] of row)
                    colours.add((r << 16) | (g << 8) | b);
            const box = await page.locator('#screen').boundingBox();
            let dark = 0, light = 0;
            for (let y = Math.ceil(box.y) + 8; y < box.y + box.height - 8; ++y) {
                for (let x = Math.ceil(box.x) + 8; x < box.x + box.width - 8; ++x) {
                    const [r, g, b] = shot.rows[y][x];
                    if (r + g + b < 200) ++dark; else ++light;
                }
            }
            check('a screenshot after the run is not blank: many colours, and the drawn screen has dark and light pixels',
                  colours.size > 20 && dark > 100 && light > dark, `${colours.size} colours, screen ${dark} dark ${light} light`);
        }

        // --- A runaway loop: the T-state limit ends it; Stop ends any run.
        await page.fill('#new-file-name', 'loop.asm');
        await page.click('#new-file');
        await page.fill('#source', '        org 0C000h\nloop:   jr loop\n');
        await page.fill('#run-limit', '1000000');
        await page.dispatchEvent('#run-limit', 'change');
        {
            const result = await driver.press(page, '#run');
            const command = result.commands[0];
            fs.writeFileSync(path.join(root, 'loop.asm'), '        org 0C000h\nloop:   jr loop\n');
            const native = nativeRun(command, root);
            check('loop.asm: the T-state limit ends the loop as native',
                  command.status === 1 && command.stderr === native.stderr.toString() &&
                  command.stderr.includes('T-state limit of 1000000 reached'), command.stderr);
        }
        await page.fill('#run-limit', '1000000000000');
        await page.dispatchEvent('#run-limit', 'change');
        {
            const runs = await page.evaluate(() => window.quarnPlayground.runs());
            await page.click('#run');
            await page.waitForTimeout(500);
            const stillRunning = await page.evaluate(() => window.quarnPlayground.busy());
            await page.click('#stop');
            await page.waitForFunction((n) => window.quarnPlayground.runs() > n && !window.quarnPlayground.busy(), runs);
            const status = await page.textContent('#status');
            await driver.openFile(page, 'minimal.asm');
            const after = await driver.press(page, '#assemble');
            check('Stop ends a long run, and the next Assemble works',
                  stillRunning && status.startsWith('Stopped') && after.commands[0].status === 0, status);
        }

        // --- Nothing typed is lost on a reload.
        await page.waitForTimeout(400);
        await page.reload();
        await page.evaluate(() => window.quarnPlayground.ready);
        const kept = await page.$$eval('#files button', (list) => list.map((b) => b.dataset.path));
        await driver.openFile(page, 'mistake.asm');
        check('after a reload the files typed are still there',
              kept.includes('loop.asm') && kept.includes('mathlib.exp') &&
              await page.inputValue('#source') === MISTAKE, kept.join(' '));
        check('no request left the page and no error occurred in it', problems.length === 0, problems.join('\n'));
        await page.close();

        // --- The variant that loads the module's files, from a server.
        const server = await serve(webDir);
        const origin = `http://127.0.0.1:${server.address().port}/`;
        try {
            const web = await driver.openPage(context, origin + 'index.html', origin);
            const {found} = await assembleAndCompare(web.page, 'minimal.asm', nativeTree('native-web'));
            check('the variant that loads quarn-toolchain.wasm assembles the same bytes', found.length === 0, found.join('\n'));
            check('that variant asks nothing of any other address', web.problems.length === 0, web.problems.join('\n'));
            await web.page.close();
        } finally {
            server.close();
        }

        // --- The comparison fails when the module's outputs differ.
        const tampered = tamperedPage();
        if (check('the module holds the listing\'s "Source File:" once, to be changed', tampered !== null)) {
            const bad = await driver.openPage(context, 'file://' + tampered);
            const {found} = await assembleAndCompare(bad.page, 'minimal.asm', nativeTree('native-tampered'));
            check('a module that writes one byte of a listing otherwise fails the comparison',
                  found.length > 0 && found.every((f) => /^minimal-[^:]*\.lst: /.test(f)),
                  found.join('\n') || 'no difference found');
            console.log('  (the differences found: ' + found.join('; ') + ')');
            await bad.page.close();
        }
    } finally {
        await close();
    }
}

main().then(() => {
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}, (error) => {
    console.log('FAIL: ' + (error.stack || error));
    console.log(`${passed} passed, ${failed + 1} failed`);
    process.exit(1);
});
