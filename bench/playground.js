#!/usr/bin/env node
// The playground page in headless Chromium: how much it weighs, how long
// it takes to be ready, and how fast it answers Assemble on each example
// (from the press of the button to the results shown: quarn, quarn -r for
// the raw images, lister's text and html layouts), median and slowest of
// N presses; then the module's own speed against the native programs:
// quarn on a generated source of 10,000 lines (bench/gen.py, -r -v 1.1K)
// and zsim on a loop of 300 million T-states, each the median of five runs
// of the program alone (in the page: the time inside the module, without
// making the instance or copying files).
//
// Usage: bench/playground.js [PAGE [NATIVE_BIN_DIR [PRESSES]]]
// (default build-wasm/playground/quarn-playground.html, build-release/bin
// or else build/bin, 20 presses). Needs playground/test's playwright-core
// (npm ci there) and a chromium on PATH; prints a Markdown table.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const root = path.resolve(__dirname, '..');
const driver = require(path.join(root, 'playground', 'test', 'driver'));

const pagePath = path.resolve(process.argv[2] || path.join(root, 'build-wasm/playground/quarn-playground.html'));
const nativeBin = path.resolve(process.argv[3] ||
    (fs.existsSync(path.join(root, 'build-release/bin/quarn')) ? path.join(root, 'build-release/bin') : path.join(root, 'build/bin')));
const presses = Number(process.argv[4] || 20);
const EXAMPLES = ['minimal.asm', 'tables.asm', 'mathlib.asm', 'versions.asm', 'usemath.asm'];
const LOOP = '        org 0C000h\nloop:   jr loop\n';
const LOOP_TSTATES = 300000000;

function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function kB(bytes) {
    return (bytes / 1000).toFixed(0) + ' kB';
}

function nativeTime(program, args, cwd) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
        const started = process.hrtime.bigint();
        childProcess.spawnSync(path.join(nativeBin, program), args, {cwd, stdio: 'ignore'});
        times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    return median(times);
}

async function moduleTime(page, args, files) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
        const phases = await page.evaluate(async ([a, f]) => {
            const encoder = new TextEncoder();
            const given = Object.fromEntries(Object.entries(f).map(([k, v]) => [k, encoder.encode(v)]));
            return (await window.quarnPlayground.run(a, '', given)).phases;
        }, [args, files]);
        times.push(phases[2]);
    }
    return median(times);
}

async function main() {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-playground-bench-'));
    const lines = [];
    const html = fs.readFileSync(pagePath);
    const webIndex = path.join(path.dirname(pagePath), 'web', 'index.html');
    const wasm = path.join(path.dirname(pagePath), 'web', 'quarn-toolchain.wasm');
    lines.push('| What | Figure |', '|---|---|');
    lines.push(`| the page, one file (\`quarn-playground.html\`) | ${kB(html.length)}, ${kB(zlib.gzipSync(html, {level: 9}).length)} compressed (gzip -9) |`);
    if (fs.existsSync(wasm)) {
        const module = fs.readFileSync(wasm);
        lines.push(`| the module alone (\`quarn-toolchain.wasm\`) | ${kB(module.length)}, ${kB(zlib.gzipSync(module, {level: 9}).length)} compressed |`);
        lines.push(`| the page that loads it (\`web/index.html\`) | ${kB(fs.statSync(webIndex).size)}, ${kB(zlib.gzipSync(fs.readFileSync(webIndex), {level: 9}).length)} compressed |`);
    }
    const {context, close} = await driver.launch();
    try {
        const started = Date.now();
        const {page} = await driver.openPage(context, 'file://' + pagePath);
        lines.push(`| from opening the page to its programs ready | ${Date.now() - started} ms |`);
        await driver.openFile(page, 'versions.asm');
        const first = await driver.press(page, '#assemble');
        lines.push(`| the first Assemble after the page is ready (\`${first.commands[0].args.join(' ')}\`) | ${first.milliseconds.toFixed(1)} ms |`);
        for (const file of EXAMPLES) {
            const times = [];
            let args = '';
            for (let i = 0; i < presses; ++i) {
                await driver.openFile(page, file);
                const result = await driver.press(page, '#assemble');
                times.push(result.milliseconds);
                args = result.commands[0].args.join(' ');
            }
            lines.push(`| Assemble \`${args}\`, median (slowest) of ${presses} | ${median(times).toFixed(1)} ms (${Math.max(...times).toFixed(1)} ms) |`);
        }
        childProcess.execFileSync('python3', [path.join(root, 'bench/gen.py'), 'asm', '--lines', '10000',
                                              '--workload', 'mixed', '--dialect', 'quarn', '-o', path.join(work, 'w')]);
        const source = fs.readFileSync(path.join(work, 'w.quarn.asm'), 'utf8');
        const asmArgs = ['w.quarn.asm', '-r', '-v', '1.1K'];
        const inPage = await moduleTime(page, ['quarn', ...asmArgs], {'w.quarn.asm': source});
        const native = nativeTime('quarn', asmArgs, work);
        lines.push(`| quarn, 10,000 lines, \`-r -v 1.1K\`: module, native | ${inPage.toFixed(1)} ms, ${native.toFixed(1)} ms (${(inPage / native).toFixed(2)}x) |`);
        fs.writeFileSync(path.join(work, 'loop.asm'), LOOP);
        const loopArgs = ['loop.asm', '--limit', String(LOOP_TSTATES)];
        const loopPage = await moduleTime(page, ['zsim', ...loopArgs], {'loop.asm': LOOP});
        const loopNative = nativeTime('zsim', loopArgs, work);
        lines.push(`| zsim, a loop of 300 million T-states: module, native | ${(LOOP_TSTATES / loopPage / 1000).toFixed(0)}, ${(LOOP_TSTATES / loopNative / 1000).toFixed(0)} million T-states/s |`);
    } finally {
        await close();
        fs.rmSync(work, {recursive: true, force: true});
    }
    console.log(lines.join('\n'));
    const version = childProcess.execFileSync(driver.findChromium(), ['--version'], {stdio: ['ignore', 'pipe', 'ignore']});
    console.log(`\nChromium ${version.toString().trim().replace(/^Chromium /, '')}, ` +
                `${os.cpus().length} cores (${os.cpus()[0].model}), load ${os.loadavg()[0].toFixed(1)}; native programs from ${path.relative(root, nativeBin)}`);
}

main().catch((error) => {
    console.error(error.stack || error);
    process.exit(1);
});
